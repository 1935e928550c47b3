#!/usr/bin/env bash
# A build with nothing but a compiler: every optional package hidden from CMake, the project
# configures with one line for each optional part saying it is skipped and naming its missing
# Debian packages (and says nothing else of its own), builds, leaves the shufadd command out,
# and its three probe programs print the fixed lines of seed 7.
# Usage: bare_build_test.sh SOURCE_DIR WORK_DIR GENERATOR CXX_COMPILER JOBS
#   WORK_DIR is emptied and configured afresh; JOBS is how many compilations run at once.
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: bare_build_test.sh SOURCE_DIR WORK_DIR GENERATOR CXX_COMPILER JOBS" >&2; exit 2; }
source_dir="$1" work="$2" generator="$3" compiler="$4" jobs="$5"
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
hidden=()  # every optional package, hidden as if it were not installed
for package in CLI11 nlohmann_json GTest benchmark; do hidden+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON"); done
cmake -S "$source_dir" -B "$work" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" "${hidden[@]}" \
  >"$work/configure.log" 2>&1 || { tail -n 20 "$work/configure.log"; fail "configure"; }

expected='-- shufadd: the shufadd command skipped: missing libcli11-dev, nlohmann-json3-dev (with SHUFADD_SWEEP=ON they are required)
-- shufadd: the benchmarks skipped: missing libbenchmark-dev (with SHUFADD_BENCH=ON they are required)
-- shufadd: the tests skipped: missing libgtest-dev (with SHUFADD_TESTS=ON they are required)'
said="$(grep '^-- shufadd:' "$work/configure.log" || true)"
[ "$said" = "$expected" ] || fail "the configure lines differ: $(diff <(echo "$expected") <(echo "$said") | grep '^[<>]')"

cmake --build "$work" -j "$jobs" >"$work/build.log" 2>&1 || { tail -n 20 "$work/build.log"; fail "build"; }
for command in shufadd shufadd_sweep; do
  [ ! -e "$work/cli/$command" ] || fail "cli/$command was built without its packages"
done
bash "$source_dir/tools/check-seed-7" "$work/programs" || fail "the programs' lines for seed 7"
echo "only a compiler: configured with the three optional parts skipped, built, seed 7's lines as fixed"
