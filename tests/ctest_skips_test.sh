#!/usr/bin/env bash
# tools/ctest-skips against a real CTest run of a scratch project: a test skipped by its status
# (77) and one skipped as gtest_discover_tests marks a GTEST_SKIP are both named with what they
# said; that fails only under SHUFADD_NO_SKIPS=1; a run where every test ran passes under it.
# Usage: ctest_skips_test.sh CTEST_SKIPS; exit 77 (skipped) where python3 is missing.
set -euo pipefail
tool="$1"
command -v python3 >/dev/null || { echo "skipped: python3 is missing"; exit 77; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$scratch/src"
cat >"$scratch/src/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(scratch LANGUAGES NONE)
enable_testing()
add_test(NAME Scratch.Passes COMMAND sh -c "echo fine")
add_test(NAME Scratch.SkipsByStatus COMMAND sh -c "echo 'skipped: the widget is missing'; exit 77")
set_tests_properties(Scratch.SkipsByStatus PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Scratch.SkipsLikeGtest
  COMMAND sh -c "printf '[ RUN      ] A.B\\nx.cpp:3: Skipped\\nno gadget here\\n[  SKIPPED ] A.B (0 ms)\\n'")
set_tests_properties(Scratch.SkipsLikeGtest PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
PROJECT
cmake -S "$scratch/src" -B "$scratch/build" >/dev/null
(cd "$scratch/build" && ctest --output-junit all.xml >/dev/null && ctest -R Passes --output-junit passed.xml >/dev/null)

# Runs the tool on a JUnit file with SHUFADD_NO_SKIPS as given ("" unset); leaves status and out.
run_tool() {
  status=0
  if [ -n "$2" ]; then
    out="$(SHUFADD_NO_SKIPS="$2" "$tool" "$scratch/build/$1")" || status=$?
  else
    out="$(env -u SHUFADD_NO_SKIPS "$tool" "$scratch/build/$1")" || status=$?
  fi
}

run_tool all.xml ""
[ "$status" -eq 0 ] || fail "without SHUFADD_NO_SKIPS: status $status"
grep -qx '  Scratch.SkipsByStatus: skipped: the widget is missing (SKIP_RETURN_CODE=77)' <<<"$out" ||
  fail "the skip by status is not named with its reason: $out"
grep -qx '  Scratch.SkipsLikeGtest: no gadget here (SKIP_REGULAR_EXPRESSION_MATCHED)' <<<"$out" ||
  fail "the gtest skip is not named with its message: $out"
! grep -q Scratch.Passes <<<"$out" || fail "a test that ran is named: $out"

run_tool all.xml 1
[ "$status" -eq 1 ] || fail "under SHUFADD_NO_SKIPS=1, skipped tests give status $status, not 1"
run_tool passed.xml 1
{ [ "$status" -eq 0 ] && [ -z "$out" ]; } || fail "every test ran: status $status, said: $out"
echo "ctest-skips: skips named with their reasons, failing only under SHUFADD_NO_SKIPS=1"
