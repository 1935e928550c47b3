"""The first-value-pivot reference (bench/first_value_pivot.py) against routines of known trees:
each tree written out here, evaluated in binary32 (a fused node as a tensor unit adds), and
revealed again; a routine that is no tree refused. Exit status 0 when all hold, 1 otherwise, 77
(skipped) without numpy."""

import math
import os
import random
import sys
from fractions import Fraction
from typing import Callable, List

try:
    import numpy
except ImportError:
    print("skipped: no numpy for this Python")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import first_value_pivot as fvp  # noqa: E402 (found beside this file)

# Bits a fused addition keeps of each term, from the largest term's leading bit: binary32's 24
# and 3 more.
FUSED_BITS = 27
# Seed and count of the random trees.
SEED = 30
RANDOM_TREES = 12


def tree_routine(n: int, additions: List[List[int]]) -> Callable[[numpy.ndarray], float]:
    """Returns a routine adding n values by the additions: two operands in binary32, more as a
    fused adder does (fused_sum)."""
    def routine(values: numpy.ndarray) -> float:
        sums = [numpy.float32(v) for v in values]
        for operands in additions:
            if len(operands) == 2:
                sums.append(sums[operands[0]] + sums[operands[1]])
            else:
                sums.append(fused_sum([sums[o] for o in operands]))
        return float(sums[-1])
    return routine


def fused_sum(terms: List[numpy.float32]) -> numpy.float32:
    """Returns the sum of binary32 terms as a fused adder of a tensor unit makes it: each term
    aligned to the largest one's exponent and cut to FUSED_BITS bits (the bits below are lost),
    the cut terms added exactly (and exact in binary64, a few terms of FUSED_BITS bits), the sum
    rounded once to binary32."""
    exponents = [math.frexp(float(t))[1] for t in terms if t != 0]
    if not exponents:
        return numpy.float32(0.0)
    quantum = Fraction(2) ** (max(exponents) - FUSED_BITS)
    total = sum(math.trunc(Fraction(float(t)) / quantum) * quantum for t in terms)
    return numpy.float32(float(total))


def strict(n: int) -> List[List[int]]:
    """Returns the additions of values 0 to n-1 added in order."""
    return [[0, 1]] + [[n + k - 1, k + 1] for k in range(1, n - 1)]


def reverse(n: int) -> List[List[int]]:
    """Returns the additions of values n-1 down to 0 added in order."""
    return [[n - 1, n - 2]] + [[n + k - 1, n - 2 - k] for k in range(1, n - 1)]


def random_tree(n: int, rng: random.Random) -> List[List[int]]:
    """Returns the additions of a random tree over n values: operands drawn anywhere among the
    sums so far, two of them three times in four, else three to five (a fused node)."""
    open_sums = list(range(n))
    rng.shuffle(open_sums)
    additions: List[List[int]] = []
    while len(open_sums) > 1:
        k = 2 if rng.random() < 0.75 else min(rng.randint(3, 5), len(open_sums))
        operands = [open_sums.pop(rng.randrange(len(open_sums))) for _ in range(k)]
        additions.append(operands)
        open_sums.append(n + len(additions) - 1)
    return additions


# Trees of fixed shapes: (name, n, additions).
CASES = [
    ("two values", 2, [[0, 1]]),
    ("strict order", 40, strict(40)),
    ("reverse order", 40, reverse(40)),
    ("pairs, then in order", 8, [[0, 1], [2, 3], [4, 5], [6, 7], [8, 9], [12, 10], [13, 11]]),
    ("fused fours, then pairwise", 12, [[0, 1, 2, 3], [4, 5, 6, 7], [8, 9, 10, 11], [12, 13], [15, 14]]),
    ("a subtree and three values fused", 5, [[0, 1], [5, 2, 3, 4]]),
    ("three pairs fused at the root", 6, [[0, 1], [2, 3], [4, 5], [6, 7, 8]]),
    ("one fused node of every value", 6, [[0, 1, 2, 3, 4, 5]]),
    ("value 0 last, fused with two subtrees", 7, [[1, 2], [3, 4, 5], [7, 6], [0, 9, 8]]),
]


def failures() -> List[str]:
    """Returns what went wrong, one line each."""
    found = []
    rng = random.Random(SEED)
    cases = CASES + [(f"random tree {k}", n, random_tree(n, rng))
                     for k, n in enumerate(rng.randint(3, 60) for _ in range(RANDOM_TREES))]
    for name, n, additions in cases:
        revealed, calls = fvp.reveal_in_process(tree_routine(n, additions), n)
        if fvp.canonical(n, revealed) != fvp.canonical(n, additions):
            found.append(f"{name}: revealed {revealed}, not {additions}")
        if calls < n - 1:
            found.append(f"{name}: {calls} calls, fewer than one per value")
    if fvp.canonical(3, [[0, 1], [3, 2]]) != fvp.canonical(3, [[1, 0], [2, 3]]):
        found.append("the same tree, operands swapped, is not the same canonical form")
    if fvp.canonical(3, [[0, 1], [3, 2]]) == fvp.canonical(3, [[0, 1, 2]]):
        found.append("a fused node of three has the canonical form of two additions")
    try:
        fvp.reveal_in_process(lambda values: float(numpy.sum(values, dtype=numpy.float64) + 1.0), 10)
        found.append("a sum plus one, no tree, was revealed")
    except fvp.NotATree:
        pass
    try:
        fvp.reveal_in_process(lambda values: float(len(values) - 2), 10)
        found.append("a routine answering n - 2 (every masked pair alone: no tree) was revealed")
    except fvp.NotATree:
        pass
    for bad in ([[0, 1], [0, 2]], [[0, 1]], [[0, 1, 3]]):
        try:
            fvp.canonical(3, bad)
            found.append(f"the additions {bad} over 3 values made a tree")
        except ValueError:
            pass
    return found


def main() -> int:
    """Runs the checks; returns the exit status."""
    found = failures()
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
