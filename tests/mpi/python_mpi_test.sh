#!/usr/bin/env bash
# The Python MPI adapter (mpi4py) against the C one under Open MPI: for an allreduce of a vector
# and for a scan (rank r's result the sum of ranks 0 … r), every output's values and tree alike.
# Usage: python_mpi_test.sh SHUFADD C_ADAPTER PYTHON_ADAPTER; exit 77 (skipped) where it cannot run.
set -euo pipefail
shufadd="$1" c_adapter="$2" python_adapter="$3"
[ -x "$c_adapter" ] || { echo "skipped: $c_adapter was not built (no Open MPI found)"; exit 77; }
command -v mpirun.openmpi >/dev/null || { echo "skipped: no mpirun.openmpi (Debian: openmpi-bin)"; exit 77; }
/usr/bin/python3 -c "import mpi4py, numpy" 2>/dev/null || { echo "skipped: no mpi4py (Debian: python3-mpi4py)"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
launch=(mpirun.openmpi --allow-run-as-root --oversubscribe -np 4)
cases=("--op allreduce --elements 8 --at 0,3,7" "--op scan --elements 2")
values=(12 8)
for k in "${!cases[@]}"; do
  read -ra options <<<"${cases[$k]}"
  "$shufadd" reveal --n "${values[$k]}" --json "$work/c.json" -- "${launch[@]}" "$c_adapter" "${options[@]}" >/dev/null
  "$shufadd" reveal --n "${values[$k]}" --json "$work/python.json" -- "${launch[@]}" /usr/bin/python3 \
    "$python_adapter" "${options[@]}" >/dev/null
  /usr/bin/python3 - "$work/c.json" "$work/python.json" "${cases[$k]}" <<'PY'
import json, sys
c, python = (json.load(open(p)) for p in sys.argv[1:3])
keep = ("outputs", "support", "verdict", "additions")
assert [{f: g[f] for f in keep} for g in c["groups"]] == [{f: g[f] for f in keep} for g in python["groups"]], \
    f"{sys.argv[3]}: the adapters' groups differ"
if "scan" in sys.argv[3]:  # rank r's two elements depend on ranks 0 … r: supports of 1 to 4 values each
    sizes = sorted(len(g["support"]) for g in c["groups"])
    assert sizes == [1, 1, 2, 2, 3, 3, 4, 4], sizes
PY
  echo "${cases[$k]}: the Python adapter's outputs are the C adapter's"
done
