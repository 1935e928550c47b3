"""The Python adapter sets a request's many values as it sets a few: a routine answering with
every value it was handed shows them, request by request, against the values written out here;
in binary64 and binary32, with indexes in any order, leading zeros, upper-case digits, an index
given twice, a `*=` fill; an index out of range among many is refused naming it, a malformed
item among many as malformed, the answers before it delivered.

    many_items_test.py     runs the cases (status 0 when all pass)
"""

import os
import random
import subprocess
import sys

# Seconds a case may take: Python and numpy start in well under this.
CASE_TIMEOUT = 60
# The values of a request and how many of them its items set: more than the adapter sets one
# by one.
N = 150
SET = 100
# The routine served: every value it is handed, each answered in the values' format.
ROUTINE = (
    "import sys\n"
    "from shufadd_serve import serve\n"
    "sys.exit(serve(lambda values: values.copy(), program='shufadd_serve.py', dtype=sys.argv[1]))\n"
)
# For each dtype: the digits of a HEX, the bit pattern of 1.0.
FORMATS = {"float64": (16, 0x3FF0000000000000), "float32": (8, 0x3F800000)}
# Seed of the values and of their order.
SEED = 9


def served(dtype, requests):
    """Returns the status, answer lines (each a list of bit patterns) and standard error of the
    routine over requests, one a line."""
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(__file__)))
    done = subprocess.run([sys.executable, "-c", ROUTINE, dtype], input="".join(r + "\n" for r in requests).encode(),
                          capture_output=True, env=env, timeout=CASE_TIMEOUT, check=False)
    answers = [[int(h, 16) for h in line.split()] for line in done.stdout.decode().splitlines()]
    return done.returncode, answers, done.stderr.decode()


def cases(dtype, rng):
    """Returns (what, request line, the values it gives) for dtype, in the order sent."""
    digits, one = FORMATS[dtype]
    listed = rng.sample(range(N), SET)
    patterns = [rng.getrandbits(4 * digits) & ~(0x7F << (4 * digits - 8)) for _ in listed]  # no NaN
    plain = [one] * N
    shuffled = list(plain)
    for index, pattern in zip(listed, patterns):
        shuffled[index] = pattern
    items = " ".join(f"{i}={p:0{digits}x}" for i, p in zip(listed, patterns))
    zeros = " ".join(f"{i:05d}={p:0{digits}X}" for i, p in zip(listed, patterns))
    twice = list(shuffled)
    twice[listed[0]] = patterns[1]
    fill = 0x4000000000000000 if dtype == "float64" else 0x40000000
    filled = [fill] * N
    for index, pattern in zip(listed, patterns):
        filled[index] = pattern
    return [
        ("indexes in random order", f"{N} {items}", shuffled),
        ("no items after many: every value 1.0 again", f"{N}", plain),
        ("leading zeros, upper-case digits", f"{N} {zeros}", shuffled),
        ("an index given twice, the second value kept", f"{N} {items} {listed[0]}={patterns[1]:0{digits}x}", twice),
        ("an index of 21 digits (leading zeros)", f"{N} {'0' * 20}{listed[0]}={patterns[0]:0{digits}x} {items}",
         shuffled),
        ("a fill", f"{N} *={fill:0{digits}x} {items}", filled),
        ("ones again", f"{N}", plain),
    ]


def main() -> int:
    """Runs every case; returns 0 when all pass."""
    problems = []
    rng = random.Random(SEED)
    for dtype, (digits, one) in FORMATS.items():
        sent = cases(dtype, rng)
        status, answers, err = served(dtype, [line for _, line, _ in sent])
        if status != 0 or len(answers) != len(sent):
            problems.append(f"{dtype}: status {status}, {len(answers)} answers of {len(sent)}; {err.strip()}")
        for (what, _, values), answer in zip(sent, answers):
            if answer != values:
                wrong = [i for i in range(N) if i >= len(answer) or answer[i] != values[i]]
                problems.append(f"{dtype}, {what}: values {wrong[:8]} differ")
        items = " ".join(f"{i}={one:0{digits}x}" for i in range(SET))
        status, answers, err = served(dtype, [f"{N}", f"{N} {items} {N}={one:0{digits}x} {N + 1}={one:0{digits}x}"])
        expected = f"shufadd_serve.py: request 2: index {N} is out of range for N = {N}\n"
        if status != 1 or len(answers) != 1 or err != expected:
            problems.append(f"{dtype}, an index out of range among many: status {status}, {len(answers)} "
                            f"answers, stderr {err!r}")
        status, answers, err = served(dtype, [f"{N} 7{'0' * 24}={one:0{digits}x} {items}"])
        expected = f"shufadd_serve.py: request 1: index 7{'0' * 24} is out of range for N = {N}\n"
        if status != 1 or answers or err != expected:
            problems.append(f"{dtype}, an index of 25 digits: status {status}, stderr {err!r}")
        for what, bad in [("a HEX digit g", f"{N} {items} 5={'g' * digits}"), ("two spaces", f"{N}  {items}"),
                          ("a HEX one digit short", f"{N} {items} 5={1:0{digits - 1}x}")]:
            status, answers, err = served(dtype, [f"{N}", bad])
            if status != 1 or len(answers) != 1 or not err.startswith("shufadd_serve.py: request 2 is malformed: "):
                problems.append(f"{dtype}, {what} among many items: status {status}, stderr {err!r}")
    for problem in problems:
        print(problem)
    print(f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
