#!/usr/bin/env bash
# An MPI allreduce revealed through srun on a single-node Slurm cluster the test starts (and
# stops) itself gives every rank the same tree as under the library's own mpirun.
# Usage: slurm_mpi_test.sh SHUFADD ADAPTER; exit 77 (skipped) where it cannot run.
set -euo pipefail
shufadd="$1" adapter="$2"
skip=77
[ -x "$adapter" ] || { echo "skipped: $adapter was not built (no Open MPI found)"; exit $skip; }
for tool in munged slurmctld slurmd srun scontrol mpirun.openmpi python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (Debian packages slurm-wlm, munge, openmpi-bin)"
    exit $skip
  fi
done
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: starting slurmd needs root"
  exit $skip
fi
source "$(dirname "$0")/../schedulers/slurm_cluster.sh"

ranks=4
cd "$work"
# srun hands standard input to task 0 alone (--input=0), as mpirun does; PMIx starts the ranks,
# more of them than the node has processors if need be (--overcommit: CI may have two).
"$shufadd" reveal --n "$ranks" --json srun.json -- srun --mpi=pmix --input=0 --overcommit -n "$ranks" "$adapter" \
  >srun.out 2>srun.err || fail "reveal through srun failed: $(cat srun.err)"
"$shufadd" reveal --n "$ranks" --json mpirun.json -- mpirun.openmpi --allow-run-as-root --oversubscribe \
  -np "$ranks" "$adapter" >mpirun.out 2>mpirun.err || fail "reveal through mpirun failed: $(cat mpirun.err)"
python3 - srun.json mpirun.json "$ranks" <<'PY' || fail "srun's trees differ from mpirun's: $(cat srun.out)"
import json, sys
srun, mpirun = (json.load(open(p)) for p in sys.argv[1:3])
ranks = int(sys.argv[3])
for doc in (srun, mpirun):
    assert doc["outputs"] == ranks and len(doc["groups"]) == 1, doc
    assert doc["groups"][0]["outputs"] == list(range(ranks)) and doc["groups"][0]["verdict"] == "tree"
assert srun["groups"][0]["additions"] == mpirun["groups"][0]["additions"]
PY
echo "slurm: $ranks ranks through srun received the tree they receive under mpirun"
