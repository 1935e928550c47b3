#!/usr/bin/env bash
#SBATCH --job-name=shufadd-merge
#SBATCH --cpus-per-task=1
# Merges the N parts of a sweep in OUT (written by sweep-shard.sbatch) into OUT/all.json,
# OUT/all.svg and the readable summary OUT/all.txt; refuses to merge if a part is missing.
# Usage (through tools/slurm/submit): sbatch --dependency=afterok:ARRAY merge.sbatch OUT N
# The command is $SHUFADD if set, else shufadd from PATH.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: sbatch merge.sbatch OUT N" >&2
  exit 2
fi
out="$1" shards="$2"
shufadd="${SHUFADD:-shufadd}"
parts=()
for k in $(seq 1 "$shards"); do
  if [ ! -e "$out/part-$k.json" ]; then
    echo "merge: $out/part-$k.json is missing: shard $k of $shards has not completed" >&2
    exit 1
  fi
  parts+=("$out/part-$k.json")
done
"$shufadd" merge "${parts[@]}" --json "$out/all.json" --svg "$out/all.svg" > "$out/all.txt"
