"""The Python adapter's products form hands the routine every value and weight a request sets: a
routine answering with its values and then its weights shows them, request by request, against
those written out here; with many weighted items, items without a weight among them, an index
given twice (the later item wins, its weight too), and every weight back to 1.0 after each
request. Served as a plain sum, the adapter refuses a weighted item in one line, and a `*=HEX*HEX`
fill as malformed in both forms.

    products_test.py     runs the cases (status 0 when all pass)
"""

import os
import random
import subprocess
import sys

# Seconds a case may take: Python and numpy start in well under this.
CASE_TIMEOUT = 60
# The values of a request, and how many of them its items set: more than the adapter sets one by one.
N = 120
SET = 90
# The routine served: its values, then its weights, each answered as a float64; or a plain sum.
ROUTINE = (
    "import sys, numpy\n"
    "from shufadd_serve import serve\n"
    "products = sys.argv[1] == 'products'\n"
    "routine = (lambda v, w: numpy.concatenate([v, w])) if products else (lambda v: float(v.sum()))\n"
    "sys.exit(serve(routine, program='shufadd_serve.py', products=products))\n"
)
ONE = 0x3FF0000000000000
SEED = 11


def served(form, requests):
    """Returns the status, answer lines (each a list of bit patterns) and standard error."""
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(__file__)))
    done = subprocess.run([sys.executable, "-c", ROUTINE, form], input="".join(r + "\n" for r in requests).encode(),
                          capture_output=True, env=env, timeout=CASE_TIMEOUT, check=False)
    answers = [[int(h, 16) for h in line.split()] for line in done.stdout.decode().splitlines()]
    return done.returncode, answers, done.stderr.decode()


def main():
    rng = random.Random(SEED)
    problems = []
    values, weights = [ONE] * N, [ONE] * N
    items = []
    for index in rng.sample(range(N), SET):
        value = rng.getrandbits(62)
        values[index] = value
        if rng.random() < 0.8:
            weight = rng.getrandbits(62)
            weights[index] = weight
            items.append(f" {index}={value:016x}*{weight:016x}")
        else:
            items.append(f" {index}={value:016x}")
    # An index given twice: the later item, without a weight, wins, its weight 1.0.
    twice = int(items[0].split("=")[0])
    items.append(f" {twice}=4000000000000000")
    values[twice], weights[twice] = 0x4000000000000000, ONE
    requests = [f"{N}" + "".join(items), f"{N}"]
    status, answers, err = served("products", requests)
    if status != 0 or err:
        problems.append(f"products: status {status}, stderr {err!r}")
    expected = [values + weights, [ONE] * (2 * N)]
    for k, (got, want) in enumerate(zip(answers, expected)):
        if got != want:
            wrong = [i for i in range(len(want)) if i >= len(got) or got[i] != want[i]]
            problems.append(f"products: request {k + 1}: {len(wrong)} values or weights differ, first at {wrong[0]}")
    if len(answers) != len(expected):
        problems.append(f"products: {len(answers)} answers to {len(expected)} requests")
    # A weighted item refused by a plain sum, after the answer before it; a weighted fill refused by both.
    for form, request, words in [
        ("sum", "3 1=4000000000000000*4008000000000000", "request 2: index 1 has a weight (INDEX=HEX*HEX)"),
        ("sum", "3 *=0000000000000000*3ff0000000000000", "request 2 is malformed"),
        ("products", "3 *=0000000000000000*3ff0000000000000", "request 2 is malformed"),
    ]:
        status, answers, err = served(form, ["2", request])
        if status != 1 or err.count("\n") != 1 or words not in err or len(answers) != 1:
            problems.append(f"{form}: {request!r}: status {status}, {len(answers)} answers, stderr {err!r}")
    for problem in problems:
        print(problem)
    print(f"products form: {'ok' if not problems else f'{len(problems)} problems'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
