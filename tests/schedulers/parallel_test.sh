#!/usr/bin/env bash
# The GNU parallel command of a page of the documentation (docs/sweep.md), run over a small
# range in several shards, then merged, equals one sweep of that range. The page's block starts
# with a line "# GNU parallel:", sets "range=--all shards=64" on a line of its own, and runs the
# sweep and the merge as "shufadd sweep"/"shufadd merge" or through the alias shufadd_sweep,
# writing part{}.json and all.json.
# Usage: parallel_test.sh SHUFADD PAGE; exit 77 (skipped) where parallel or python3 is missing.
set -euo pipefail
shufadd="$1" page="$2"
for tool in parallel python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (Debian packages parallel, python3)"
    exit 77
  fi
done

# The block that starts with "# GNU parallel:" up to the end of its code block, with the
# range and shard count of its first assignment made small.
commands="$(sed -n '/^# GNU parallel:/,/^```$/p' "$page" | sed '$d')"
grep -q '^range=--all shards=64$' <<<"$commands" || { echo "FAIL: no GNU parallel command in $page"; exit 1; }
grep -qE '(shufadd sweep|shufadd_sweep) ' <<<"$commands" ||
  { echo "FAIL: the GNU parallel block in $page runs neither shufadd sweep nor shufadd_sweep"; exit 1; }
commands="$(sed 's/^range=--all shards=64$/range="--from -30000 --to 29999" shards=6/' <<<"$commands")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# The command and its alias shufadd_sweep, built beside it, come first on PATH.
PATH="$(dirname "$shufadd"):$PATH" bash -euo pipefail -c "$commands" >merge.txt
"$shufadd" sweep --from -30000 --to 29999 --json one.json --progress never >/dev/null
python3 - all.json one.json <<'PY' || { echo "FAIL: the merged summary differs from one sweep's"; exit 1; }
import json, sys
merged, one = (json.load(open(p)) for p in sys.argv[1:])
for s in (merged, one):
    s.pop("seconds")
sys.exit(0 if merged == one else 1)
PY
[ "$(ls part*.json | wc -l)" -eq 6 ] || { echo "FAIL: not six parts"; exit 1; }
echo "parallel: the command of $(basename "$page"), 6 shards merged, equals one sweep"
