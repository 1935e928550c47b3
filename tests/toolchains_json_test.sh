#!/usr/bin/env bash
# shellcheck disable=SC2016 # the stand-in shufadd and the expected table are literal text
# The published toolchain cells: rows merge into the document in matrix order, replacing their
# own entries and keeping the others; a check passes on the same cells and fails on a changed
# verdict or a missing row; the table has one row per build and names each evaluation once with
# its description; the counts add up; a verdict outside the three is refused.
# Usage: toolchains_json_test.sh TOOLCHAINS_JSON
set -euo pipefail
tool="$1"
command -v python3 >/dev/null || { echo "python3 is not installed" >&2; exit 77; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A row folder: name, state, and one explain file per program with the given verdict and model.
make_row() {
  local dir="$scratch/$1" state="$2" verdict="$3" model="$4" program models
  mkdir -p "$dir"
  echo "$state" >"$dir/state"
  echo "test-cc 1.0" >"$dir/version"
  models="[]"
  [ -z "$model" ] || models="[\"$model\"]"
  for program in shufadd_plain shufadd_unrolled shufadd_relaxed; do
    printf '{"verdict": "%s", "models": %s, "lines": {"7": "404034a3400b88c7"}}\n' "$verdict" "$models" \
      >"$dir/explain-$program.json"
  done
}
# One line of the rows file: name, folder and matrix order.
row_line() {
  printf '{"name": "%s", "compiler": "cc", "flags": "-O2", "platform": "p", "emulator": "", "dir": "%s", "order": %s}\n' \
    "$1" "$scratch/$2" "$3"
}

make_row a "done" strict ""
make_row b "done" explained "rec blocks"
make_row c "skipped: needs g++-x" strict ""
{ row_line "row b" b 1; row_line "row a" a 0; } >"$scratch/first.jsonl"
row_line "row c" c 2 >"$scratch/second.jsonl"
doc="$scratch/toolchains.json"
# shufadd model --describe, stood in for: "EVALUATION: described EVALUATION".
printf '#!/usr/bin/env bash\n[ "$1 $2" = "model --describe" ] || exit 2\necho "$3: described $3"\n' >"$scratch/shufadd"
chmod +x "$scratch/shufadd"
export SHUFADD="$scratch/shufadd"

"$tool" merge "$doc" "$scratch/first.jsonl" 2>/dev/null
"$tool" merge "$doc" "$scratch/second.jsonl" 2>/dev/null
names="$(python3 -c 'import json,sys; print(",".join(b["name"] for b in json.load(open(sys.argv[1]))["builds"]))' "$doc")"
[ "$names" = "row a,row b,row c" ] || fail "merged names in order: $names"

expected_table='| build | platform | `shufadd_plain` | `shufadd_unrolled` | `shufadd_relaxed` |
|---|---|---|---|---|
| `row a` | p | strict | strict | strict |
| `row b` | p | `rec blocks` | `rec blocks` | `rec blocks` |
| `row c` | p | skipped: needs g++-x |  |  |

| evaluation | what the build did | cells |
|---|---|---:|
| `rec blocks` | described rec blocks | 3 |'
[ "$("$tool" table "$doc")" = "$expected_table" ] || fail "table: $("$tool" table "$doc")"
expected_counts="3 builds, 6 cells: 3 strict, 3 explained, 0 unexplained; 1 builds not run"
[ "$("$tool" counts "$doc")" = "$expected_counts" ] || fail "counts: $("$tool" counts "$doc")"

# An explained cell keeps no lines; the rows file's folder is not published.
python3 -c 'import json,sys; b=json.load(open(sys.argv[1]))["builds"][1]; assert "lines" not in b["programs"]["shufadd_plain"] and "dir" not in b' \
  "$doc" || fail "row b publishes its lines or its folder"

"$tool" check "$doc" "$scratch/first.jsonl" >/dev/null || fail "check of unchanged rows failed"
make_row a "done" unexplained ""
status=0
"$tool" check "$doc" "$scratch/first.jsonl" >"$scratch/out" || status=$?
{ [ "$status" -eq 1 ] && grep -q '^row a: differs' "$scratch/out"; } || fail "changed verdict: status $status, $(cat "$scratch/out")"
row_line "row d" a 3 >"$scratch/new.jsonl"
status=0
"$tool" check "$doc" "$scratch/new.jsonl" >"$scratch/out" || status=$?
{ [ "$status" -eq 1 ] && grep -q '^row d: not in' "$scratch/out"; } || fail "missing row: status $status, $(cat "$scratch/out")"

make_row a "done" maybe ""
status=0
"$tool" merge "$doc" "$scratch/first.jsonl" 2>"$scratch/err" || status=$?
{ [ "$status" -eq 1 ] && grep -q "verdict 'maybe' is none of" "$scratch/err"; } || fail "bad verdict: status $status, $(cat "$scratch/err")"
status=0
"$tool" table 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "usage: status $status"
echo "toolchains-json: merge, check, table and refusals as expected"
