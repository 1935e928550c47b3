#!/usr/bin/env bash
# An MPI job under reveal ends with it, however reveal ends: a rank that dies fails the run
# naming the request; SIGINT and SIGKILL of reveal leave no rank behind.
# Usage: mpi_test.sh SHUFADD ADAPTER LAUNCHER...   (the adapter is started as LAUNCHER ... ADAPTER)
# Exit status 0 when every case holds, 1 when one does not, 77 when the adapter was not built.
set -uo pipefail
shufadd=$1 adapter=$2
shift 2
[ -x "$adapter" ] || { echo "skipped: $adapter was not built (no MPI library found)"; exit 77; }
folder="$(mktemp -d)"
trap 'pkill -KILL -x "$name" 2>/dev/null; rm -rf "$folder"' EXIT
# The ranks run under a name of this test's own (at most 15 characters, a process's name), so
# that pgrep finds them and nothing else.
name="ranks_$$"
ranks="$folder/$name"
cp "$adapter" "$ranks"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Returns 0 once no rank of this test runs, within 10 s.
ranks_gone() {
  for _ in $(seq 100); do
    pgrep -x "$name" >/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# Starts a long reveal in the background (8 ranks summing 200,000 values, each request's values
# handed to every rank: thousands of requests to find which values each rank's total depends
# on, a minute's work); sets $reveal.
start_long_reveal() {
  "$shufadd" reveal --n 200000 --timeout 60 -- "$@" 8 "$ranks" --op local-then-allreduce >"$folder/out" \
    2>"$folder/err" &
  reveal=$!
  for _ in $(seq 300); do
    if [ "$(pgrep -c -x "$name")" -ge 8 ]; then
      sleep 2  # past MPI_Init, into the requests
      return 0
    fi
    sleep 0.1
  done
  fail "the 8 ranks did not start: $(cat "$folder/err")"
}

# A rank killed mid-run: status 1, the request named.
start_long_reveal "$@"
pkill -KILL -o -x "$name"  # the oldest: a rank (rank 0), not a short-lived child of one
wait "$reveal"
status=$?
[ "$status" -eq 1 ] || fail "a killed rank: status $status, not 1"
grep -q "request [0-9]" "$folder/err" || fail "a killed rank: no request named in: $(cat "$folder/err")"
[ "$(wc -l <"$folder/err")" -eq 1 ] || fail "a killed rank: not one line: $(cat "$folder/err")"
ranks_gone || fail "a killed rank: ranks left running"

# reveal interrupted, then killed: no rank left either way.
for signal in INT KILL; do
  start_long_reveal "$@"
  kill -"$signal" "$reveal"
  wait "$reveal"
  ranks_gone || fail "SIG$signal of reveal: ranks left running"
done

[ "$failures" -eq 0 ] && echo "every case held"
exit $((failures > 0))
