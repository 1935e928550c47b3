"""The work of `check-protocol --bench N` done in-process: masked requests of size N answered by
numpy.sum in a Python loop, with no protocol between. Set beside the adapter's requests per
second, it shows what the protocol costs.

    python3 in_process_bench.py [N [REQUESTS]]
"""

import random
import sys
import time

import numpy

# The defaults: the size and number of requests check-protocol --bench is run with.
DEFAULT_N = 10000
DEFAULT_REQUESTS = 20000
# The masked values, as check-protocol sends them.
MASK = 2.0 ** 80
# Seed of the random pairs.
SEED = 1


def time_in_process(n, count):
    """Returns the seconds numpy.sum takes for count masked requests of size n, each set into
    one reused array and reset after, as the Python adapter does."""
    rng = random.Random(SEED)
    pairs = [tuple(rng.sample(range(n), 2)) for _ in range(count)]
    values = numpy.ones(n)
    answers = []
    started = time.perf_counter()
    for i, j in pairs:
        values[i] = MASK
        values[j] = -MASK
        answers.append(float(numpy.sum(values)))
        values[[i, j]] = 1.0
    seconds = time.perf_counter() - started
    assert all(a.is_integer() and 0 <= a < n for a in answers), "an answer is not a count of ones"
    return seconds


def main(argv):
    n = int(argv[1]) if len(argv) > 1 else DEFAULT_N
    count = int(argv[2]) if len(argv) > 2 else DEFAULT_REQUESTS
    seconds = time_in_process(n, count)
    print(f"{count} masked numpy.sum of N = {n} in-process in {seconds:.3f} s: "
          f"{count / seconds:,.0f} requests/s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
