"""Trees of additions, written out plainly from each routine's known shape.

A tree over n values has slots 0..n-1 for the values, slot n for the constant 0.0 a running
total starts from, and one more slot per addition, the sum of two earlier slots.
"""

from typing import Iterable, Optional, Sequence

# Values a numpy pairwise sum adds in a single loop when there are fewer of them.
PAIRWISE_SHORT_RUN = 8
# Values up to which a numpy pairwise sum uses eight strided totals instead of splitting.
PAIRWISE_BLOCK = 128
# Strided totals of a pairwise block, and the multiple its split point is rounded down to.
PAIRWISE_STRIDE = 8
# Values numpy's reduction hands its inner loop at a time (numpy's default buffer size).
NUMPY_REDUCE_CHUNK = 8192
# Values one pass of OpenBLAS's Haswell ddot kernel takes: four registers of four lanes.
DDOT_PASS = 16
# Lanes of one of those registers.
DDOT_LANES = 4


class Tree:
    """A binary tree of additions over n values, built bottom-up with add()."""

    def __init__(self, n):
        self.n = n
        self.zero = n
        self.left = []
        self.right = []
        self.root = self.zero

    def add(self, a: int, b: int) -> int:
        """Returns the new slot holding slot a + slot b."""
        self.left.append(a)
        self.right.append(b)
        return self.n + len(self.left)

    def evaluate(self, values: Sequence[float]) -> float:
        """Returns the binary64 the tree gives for values, added left + right at each node."""
        slots = list(values)
        slots.append(0.0)
        for a, b in zip(self.left, self.right):
            slots.append(slots[a] + slots[b])
        return slots[self.root]


def sequential(tree: Tree, order: Iterable[int], start: Optional[int] = None) -> int:
    """Adds the slots of order one by one onto start (the tree's 0.0 when None); returns the
    last slot."""
    total = tree.zero if start is None else start
    for slot in order:
        total = tree.add(total, slot)
    return total


def strict_loop(n: int) -> Tree:
    """Returns ((0 + v0) + v1) + ... + v[n-1]."""
    tree = Tree(n)
    tree.root = sequential(tree, range(n))
    return tree


def reverse_loop(n: int) -> Tree:
    """Returns ((0 + v[n-1]) + v[n-2]) + ... + v0."""
    tree = Tree(n)
    tree.root = sequential(tree, reversed(range(n)))
    return tree


def interleaved4(n: int) -> Tree:
    """Returns ((t0 + t1) + t2) + t3, where total tk adds from 0 the values i with i mod 4 = k."""
    tree = Tree(n)
    t = [sequential(tree, range(k, n, 4)) for k in range(4)]
    tree.root = tree.add(tree.add(tree.add(t[0], t[1]), t[2]), t[3])
    return tree


def _pairwise(tree, first, count):
    """Adds values first..first+count-1 into tree as numpy's pairwise sum; returns the slot."""
    if count < PAIRWISE_SHORT_RUN:
        return sequential(tree, range(first, first + count))
    if count <= PAIRWISE_BLOCK:
        r = list(range(first, first + PAIRWISE_STRIDE))
        i = PAIRWISE_STRIDE
        while i + PAIRWISE_STRIDE <= count:
            for k in range(PAIRWISE_STRIDE):
                r[k] = tree.add(r[k], first + i + k)
            i += PAIRWISE_STRIDE
        low = tree.add(tree.add(r[0], r[1]), tree.add(r[2], r[3]))
        high = tree.add(tree.add(r[4], r[5]), tree.add(r[6], r[7]))
        return sequential(tree, range(first + i, first + count), tree.add(low, high))
    half = count // 2
    half -= half % PAIRWISE_STRIDE
    left = _pairwise(tree, first, half)
    return tree.add(left, _pairwise(tree, first + half, count - half))


def pairwise(n: int) -> Tree:
    """Returns numpy's pairwise sum of all n values at once."""
    tree = Tree(n)
    tree.root = _pairwise(tree, 0, n)
    return tree


def numpy_sum(n: int) -> Tree:
    """Returns numpy.sum of a contiguous float64 array: 0 plus the pairwise sums of successive
    chunks of 8192 values, in order."""
    tree = Tree(n)
    total = tree.zero
    for first in range(0, n, NUMPY_REDUCE_CHUNK):
        total = tree.add(total, _pairwise(tree, first, min(NUMPY_REDUCE_CHUNK, n - first)))
    tree.root = total
    return tree


def _openblas_ddot(tree, n):
    """Adds the n values into tree as OpenBLAS's Haswell ddot on one thread; returns the slot.

    Whole passes of 16 go into 16 lanes (value i into lane i mod 16, lane = 4 * register + l);
    each register's lanes l and l + 2 are added, then registers (0 + 1) + (2 + 3) per pair of
    lanes, then the two lanes; the values after the last whole pass follow one by one."""
    whole = n - n % DDOT_PASS
    if whole == 0:
        return sequential(tree, range(n))
    lane = [sequential(tree, range(k, whole, DDOT_PASS)) for k in range(DDOT_PASS)]
    halves = []
    for half in range(2):
        per_register = [tree.add(lane[DDOT_LANES * r + half], lane[DDOT_LANES * r + half + 2])
                        for r in range(DDOT_PASS // DDOT_LANES)]
        halves.append(tree.add(tree.add(per_register[0], per_register[1]),
                               tree.add(per_register[2], per_register[3])))
    return sequential(tree, range(whole, n), tree.add(halves[0], halves[1]))


def openblas_ddot(n: int) -> Tree:
    """Returns cblas_ddot of the values with ones in OpenBLAS's Haswell kernel, one thread."""
    tree = Tree(n)
    tree.root = _openblas_ddot(tree, n)
    return tree


def numpy_dot(n: int) -> Tree:
    """Returns numpy.dot of the values with ones: 0 plus OpenBLAS's ddot."""
    tree = Tree(n)
    tree.root = tree.add(tree.zero, _openblas_ddot(tree, n))
    return tree
