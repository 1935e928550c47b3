"""The Python adapter lends its routine the values read-only: a routine that sorts them in place
is stopped at its first request, with one line naming it, before it can spoil the requests after
it; a routine that sorts a copy is answered as any other.

    read_only_values_test.py                 runs the cases (status 0 when all pass)
    read_only_values_test.py --serve NAME    serves the routine NAME of ROUTINES
"""

import argparse
import os
import struct
import subprocess
import sys
from typing import Callable, Dict, List, Optional

import numpy

from shufadd_serve import serve

# Two requests: the sum of three ones, then of four values with 2.0 first.
REQUESTS = b"3\n4 0=4000000000000000\n"
# Their sums, 3.0 and 5.0, worked out by hand.
SUMS = [3.0, 5.0]
# Seconds a case may take: Python and numpy start in well under this.
CASE_TIMEOUT = 60


def sort_in_place(values: numpy.ndarray) -> float:
    """Sorts the values where they are, then sums them: what the adapter must refuse."""
    values.sort()
    return float(values.sum())


def sort_a_copy(values: numpy.ndarray) -> float:
    """Sums a sorted copy of the values, which leaves them as they were."""
    return float(numpy.sort(values).sum())


# The routines served by --serve, by name.
ROUTINES: Dict[str, Callable[[numpy.ndarray], float]] = {
    "sort_in_place": sort_in_place,
    "sort_a_copy": sort_a_copy,
}
# The cases: routine | expected status | expected standard output | what the one line on
# standard error must hold (None: standard error stays empty).
CASES = [
    ("sort_in_place", 1, b"", "request 1: sort_in_place wrote to its values"),
    ("sort_a_copy", 0, b"".join(struct.pack(">d", s).hex().encode() + b"\n" for s in SUMS), None),
]


def run_case(name: str, status: int, stdout: bytes, line: Optional[str]) -> List[str]:
    """Serves routine name on REQUESTS; returns the problems found (empty if it behaved)."""
    run = subprocess.run([sys.executable, os.path.abspath(__file__), "--serve", name], input=REQUESTS,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=CASE_TIMEOUT)
    stderr = run.stderr.decode("utf-8", "replace")
    problems = []
    if run.returncode != status:
        problems.append(f"status {run.returncode}, expected {status}")
    if run.stdout != stdout:
        problems.append(f"answers {run.stdout!r}, expected {stdout!r}")
    if line is None and stderr:
        problems.append(f"stderr {stderr!r}")
    if line is not None and (stderr.count("\n") != 1 or not stderr.endswith("\n") or line not in stderr):
        problems.append(f"stderr {stderr!r} is not one line holding {line!r}")
    return [f"{name}: {p}" for p in problems]


def main(argv: List[str]) -> int:
    """Serves a routine when asked to, else runs the cases; returns the exit status."""
    parser = argparse.ArgumentParser(prog="read_only_values_test.py")
    parser.add_argument("--serve", choices=sorted(ROUTINES), help="serve this routine")
    options = parser.parse_args(argv)
    if options.serve:
        return serve(ROUTINES[options.serve])
    problems = [problem for case in CASES for problem in run_case(*case)]
    for problem in problems:
        print(problem)
    print(f"{len(CASES)} routines served: {'ok' if not problems else f'{len(problems)} problems'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
