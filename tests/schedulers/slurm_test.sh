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

work="$(mktemp -d)"
export SLURM_CONF="$work/slurm.conf"
pids=()
stop_cluster() {
  scontrol shutdown >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  munged --stop --socket="$work/munge.socket" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop_cluster EXIT
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log "$work"/out/*.log; do [ -e "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }; done
  exit 1
}

# Ports of their own, so that this cluster never meets another on the machine.
port=$((20000 + ($$ % 20000) * 2))
node="$(hostname -s)"
mkdir -p "$work/state" "$work/spool" "$work/out"
head -c 1024 /dev/urandom > "$work/munge.key"
chmod 400 "$work/munge.key"
munged --force --key-file="$work/munge.key" --socket="$work/munge.socket" --pid-file="$work/munged.pid" \
  --log-file="$work/munged.log" --seed-file="$work/munged.seed"
# A finished job's record is kept 16 s (MinJobAge), not the default 300: sbatch --wait polls
# at intervals that grow towards half that age, capped at 32 s, so the default would have it
# notice the merge's end up to 32 s late; with 16, within 8 s.
cat > "$SLURM_CONF" <<CONF
ClusterName=shufadd_test
SlurmctldHost=$node(127.0.0.1)
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$port
SlurmdPort=$((port + 1))
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
JobCompType=jobcomp/none
MinJobAge=16
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=shufadd_test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D -f "$SLURM_CONF" >"$work/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" >"$work/slurmd.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  sinfo -h -o %t 2>/dev/null | grep -qx idle && break
  sleep 0.2
done
sinfo -h -o %t | grep -qx idle || fail "the node did not come up"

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
