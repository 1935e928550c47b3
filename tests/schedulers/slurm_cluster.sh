# A single-node Slurm cluster on this machine for a test: munged, slurmctld and slurmd with a
# configuration of their own in a temporary folder, stopped when the sourcing script exits.
# Sourced after the checks that it can run (root, the tools); sets $work (the folder, holding
# slurm.conf as SLURM_CONF) and defines fail MESSAGE (says it with the logs' ends, exits 1).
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

