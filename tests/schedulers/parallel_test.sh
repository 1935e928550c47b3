#!/usr/bin/env bash
# The README's GNU parallel command, run over a small range in several shards, then merged,
# equals one sweep of that range.
# Usage: parallel_test.sh SHUFADD_SWEEP README; exit 77 (skipped) where parallel is missing.
set -euo pipefail
sweep="$1" readme="$2"
if ! command -v parallel >/dev/null; then
  echo "skipped: GNU parallel is missing (Debian package parallel)"
  exit 77
fi

# The block that starts with "# GNU parallel:" up to the end of its code block, with the
# range and shard count of its first assignment made small.
commands="$(sed -n '/^# GNU parallel:/,/^```$/p' "$readme" | sed '$d')"
grep -q '^range=--all shards=64$' <<<"$commands" || { echo "FAIL: no GNU parallel command in $readme"; exit 1; }
commands="$(sed 's/^range=--all shards=64$/range="--from -30000 --to 29999" shards=6/' <<<"$commands")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
PATH="$(dirname "$sweep"):$PATH" bash -euo pipefail -c "$commands" >merge.txt
"$sweep" --from -30000 --to 29999 --json one.json --progress never >/dev/null
python3 - all.json one.json <<'PY' || { echo "FAIL: the merged summary differs from one sweep's"; exit 1; }
import json, sys
merged, one = (json.load(open(p)) for p in sys.argv[1:])
for s in (merged, one):
    s.pop("seconds")
sys.exit(0 if merged == one else 1)
PY
[ "$(ls part*.json | wc -l)" -eq 6 ] || { echo "FAIL: not six parts"; exit 1; }
echo "parallel: the README's command, 6 shards merged, equals one sweep"
