#!/usr/bin/env bash
# The conformance checker tries again a run that an emulator ended with a failing status and no
# output at all, notes each retry, and still reports a run that fails every time; a program run
# natively is never retried.
# Usage: conformance_run_test.sh CONFORMANCE_RUN EXPECTED_LINES PLAIN UNROLLED RELAXED
set -euo pipefail
runner="$1" expected_lines="$2"
programs=("$3" "$4" "$5")
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$expected_lines" 100 >"$scratch/full.txt"
head -n 3 "$scratch/full.txt" >"$scratch/table.txt"
read -r first_seed first_strict _ <"$scratch/table.txt"

# An emulator that ends the first run of each program silently, then runs them as asked.
cat >"$scratch/flaky" <<'SCRIPT'
#!/usr/bin/env bash
marker="$(dirname "$0")/started-$(basename "$1")"
[ -e "$marker" ] || { : >"$marker"; exit 1; }
exec "$@"
SCRIPT
# An emulator that never starts anything.
printf '#!/usr/bin/env bash\nexit 1\n' >"$scratch/dead"
# A program that ends silently, run natively.
printf '#!/usr/bin/env bash\nexit 1\n' >"$scratch/silent"
chmod +x "$scratch/flaky" "$scratch/dead" "$scratch/silent"

# Each program's first run fails once under the flaky emulator: all pass, three retries noted.
status=0
"$runner" "$scratch/table.txt" "${programs[@]}" "$scratch/flaky" >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" -eq 0 ] || fail "flaky emulator: status $status, results: $(cat "$scratch/out")"
[ "$(cat "$scratch/out")" = "$(printf 'pass\npass\npass')" ] || fail "flaky emulator: results $(cat "$scratch/out")"
[ "$(grep -c '^retried: ' "$scratch/err")" -eq 3 ] || fail "flaky emulator: notes $(cat "$scratch/err")"
grep -qx "retried: shufadd_plain $first_seed under $scratch/flaky ended with status 1 and no output; try 2" \
  "$scratch/err" || fail "flaky emulator: note $(head -n 1 "$scratch/err")"

# An emulator that fails every time: each program reported after two retries.
status=0
"$runner" "$scratch/table.txt" "${programs[@]}" "$scratch/dead" >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" -eq 1 ] || fail "dead emulator: status $status"
want="wrong lines: seed $first_seed: expected $first_strict\\n, got nothing (exit 1)"
[ "$(head -n 1 "$scratch/out")" = "$want" ] || fail "dead emulator: result $(head -n 1 "$scratch/out")"
[ "$(grep -c '^retried: ' "$scratch/err")" -eq 6 ] || fail "dead emulator: notes $(cat "$scratch/err")"

# Natively, a silent failure is the program's own: reported at once, no retry.
status=0
"$runner" "$scratch/table.txt" "$scratch/silent" "${programs[1]}" "${programs[2]}" >"$scratch/out" 2>"$scratch/err" ||
  status=$?
[ "$status" -eq 1 ] || fail "native: status $status"
[ "$(head -n 1 "$scratch/out")" = "$want" ] || fail "native: result $(head -n 1 "$scratch/out")"
[ ! -s "$scratch/err" ] || fail "native: retried $(cat "$scratch/err")"
echo "conformance_run: silent emulator failures retried and noted, persistent ones and native ones reported"
