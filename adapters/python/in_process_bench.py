"""The work of `check-protocol --bench N` done in-process: masked requests of size N answered by
numpy.sum in a Python loop, with no protocol between. Set beside the adapter's requests per
second, it shows what the protocol costs.

    python3 in_process_bench.py [N [REQUESTS]]
"""

import argparse
import random
import sys
import time
from typing import List

import numpy

# The defaults: the size and number of requests check-protocol --bench is run with.
DEFAULT_N = 10000
DEFAULT_REQUESTS = 20000
# The masked values, as check-protocol sends them.
MASK = 2.0 ** 80
# Seed of the random pairs.
SEED = 1


def time_in_process(n: int, count: int) -> float:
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


def main(argv: List[str]) -> int:
    """Times the in-process requests argv asks for (N, then REQUESTS) and prints the rate."""
    parser = argparse.ArgumentParser(prog="in_process_bench.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("n", metavar="N", type=int, nargs="?", default=DEFAULT_N, help="values in each request")
    parser.add_argument("count", metavar="REQUESTS", type=int, nargs="?", default=DEFAULT_REQUESTS,
                        help="masked requests timed")
    args = parser.parse_args(argv[1:])
    n, count = args.n, args.count
    seconds = time_in_process(n, count)
    print(f"{count} masked numpy.sum of N = {n} in-process in {seconds:.3f} s: "
          f"{count / seconds:,.0f} requests/s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
