#!/usr/bin/env bash
#SBATCH --job-name=shufadd-shard
#SBATCH --cpus-per-task=1
#SBATCH --requeue
# One shard of a sweep per task of a job array: shard $SLURM_ARRAY_TASK_ID of
# $SLURM_ARRAY_TASK_COUNT of the range, into OUT/part-K.json. Each task keeps a checkpoint, so
# a task that is stopped (a time limit, preemption, a node that fails) and run again continues
# where it stopped; a task whose part is complete does nothing.
# Usage (through tools/slurm/submit): sbatch --array=1-N sweep-shard.sbatch OUT RANGE-OPTIONS...
# The command is $SHUFADD if set, else shufadd from PATH.
set -euo pipefail
if [ $# -lt 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=1-N sweep-shard.sbatch OUT RANGE-OPTIONS..." >&2
  exit 2
fi
out="$1"
shift
shufadd="${SHUFADD:-shufadd}"
threads="${SLURM_CPUS_PER_TASK:-1}"
part="$out/part-$SLURM_ARRAY_TASK_ID"

if [ -e "$part.json" ]; then
  echo "shard $SLURM_ARRAY_TASK_ID: $part.json is complete"
else
  exec "$shufadd" sweep "$@" --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" --json "$part.json" \
    --checkpoint "$part.ckpt" --resume-or-start --threads "$threads" --progress never
fi
