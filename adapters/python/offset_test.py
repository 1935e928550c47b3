"""The Python adapter puts the values SHUFADD_OFFSET values after a 64-byte boundary, at every
size as its buffer grows, all ones outside a request and read-only to the routine; without the
variable they are where numpy puts them; a bad offset is refused with one line, status 1.

    offset_test.py     runs the cases (status 0 when all pass)
"""

import os
import struct
import subprocess
import sys

# The requests: sums of 5, then 100000 values (the buffer grows), then 7 with value 3 set to 2.0.
REQUESTS = b"5\n100000\n7 3=4000000000000000\n"
# Seconds a case may take: Python and numpy start in well under this.
CASE_TIMEOUT = 60
# The routine served: the byte offset of its values from a 64-byte boundary, plus 1000 times
# whether they are all ones but the one request that sets 2.0, plus 10000 if they are writeable.
ROUTINE = (
    "import sys, numpy\n"
    "from shufadd_serve import serve\n"
    "def where(v):\n"
    "    ones = int(numpy.count_nonzero(v == 1.0)) + int(numpy.count_nonzero(v == 2.0))\n"
    "    return float(v.ctypes.data % 64 + 1000 * (ones == len(v)) + 10000 * v.flags.writeable)\n"
    "sys.exit(serve(where))\n"
)


def served(offset):
    """Returns the status, answers and standard error of the routine under SHUFADD_OFFSET=offset
    (unset for None)."""
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(__file__)))
    env.pop("SHUFADD_OFFSET", None)
    if offset is not None:
        env["SHUFADD_OFFSET"] = offset
    done = subprocess.run([sys.executable, "-c", ROUTINE], input=REQUESTS, capture_output=True, env=env,
                          timeout=CASE_TIMEOUT, check=False)
    answers = [struct.unpack(">d", bytes.fromhex(line))[0] for line in done.stdout.decode().split()]
    return done.returncode, answers, done.stderr.decode()


def main() -> int:
    """Runs every case; returns 0 when all pass."""
    problems = []
    for offset, bytes_off in [("0", 0), ("1", 8), ("3", 24), ("8", 0), ("13", 40), ("511", 56), ("007", 56)]:
        status, answers, err = served(offset)
        if status != 0 or answers != [1000.0 + bytes_off] * 3:
            problems.append(f"SHUFADD_OFFSET={offset}: status {status}, answers {answers}, expected "
                            f"{[1000.0 + bytes_off] * 3}; {err.strip()}")
    status, answers, err = served(None)
    if status != 0 or len(answers) != 3 or any(a < 1000 or a >= 1064 for a in answers):
        problems.append(f"no SHUFADD_OFFSET: status {status}, answers {answers}; {err.strip()}")
    for offset in ["512", "", "x", "-1", "1 "]:
        status, answers, err = served(offset)
        expected = f"-c: SHUFADD_OFFSET={offset} is not an offset in values from 0 to 511\n"
        if status != 1 or answers or err != expected:
            problems.append(f"SHUFADD_OFFSET={offset!r}: status {status}, answers {answers}, stderr {err!r}")
    for problem in problems:
        print(problem)
    print(f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
