#!/usr/bin/env bash
# A sweep split over a Slurm job array and merged by a dependent job equals one sweep.
# Starts a single-node Slurm cluster on this machine (munged, slurmctld and slurmd with a
# configuration of its own in a temporary folder), submits tools/slurm/submit --wait over a
# small range, compares, and stops everything it started.
# Usage: slurm_test.sh SHUFADD REPOSITORY; exit 77 (skipped) where it cannot run.
set -euo pipefail
shufadd="$1" repo="$2"
skip=77
for tool in munged slurmctld slurmd sbatch scontrol python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (Debian packages slurm-wlm, munge)"
    exit $skip
  fi
done
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: starting slurmd needs root"
  exit $skip
fi

source "$(dirname "$0")/slurm_cluster.sh"

range=(--from -30000 --to 29999)
cd "$work"
SHUFADD="$shufadd" "$repo/tools/slurm/submit" --wait out 5 "${range[@]}" || fail "the jobs failed"
"$shufadd" sweep "${range[@]}" --json one.json --progress never >/dev/null
python3 - out/all.json one.json <<'PY' || fail "the merged summary differs from one sweep's"
import json, sys
merged, one = (json.load(open(p)) for p in sys.argv[1:])
for s in (merged, one):
    s.pop("seconds")
sys.exit(0 if merged == one else 1)
PY
[ "$(ls out/part-*.json | wc -l)" -eq 5 ] || fail "not five parts"
ls out/*.ckpt >/dev/null 2>&1 && fail "a checkpoint was left behind"
echo "slurm: 5 array tasks merged by a dependent job equal one sweep of ${range[*]}"
