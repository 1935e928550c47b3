"""The first-value-pivot method of revealing a summation routine's tree, in-process: the
benchmark's reference for the speed of `shufadd reveal` (bench/reveal_side_by_side.py).

For a routine f over n values of a format: value p is set to +M and value j to -M, every
other value to 1.0, and f is called once for each j. M is a power of two so large that a sum
holding it absorbs every one added to it, while +M + -M is exactly 0: the total is the count of
ones outside the smallest subtree holding p and j, so n less the total is that subtree's size.
Sorted by that size, the values j give the nested subtrees along p's path: those joining at
one size are the rest of the node of that size. Such a group is solved in turn with its own
first value as pivot; when some of its members join that pivot only at the node's own size,
they are other children of the same node, which then adds more than two operands (a fused
node), and they are solved the same way among themselves.

The method calls f once per request, in-process, with nothing in between; it checks only that
the sizes the answers give fit a tree. The tree comes back in the form of reveal's JSON: its
additions, each a list of two or more operands (0 ... n-1 the values, n + k the result of
addition k), each after its operands.
"""

from typing import Callable, Dict, List, Sequence, Tuple, Union

import numpy

# The mask M: 2^80 is exact in binary32 and binary64, and a sum holding it absorbs every count
# of ones below 2^24 (binary32: half its ulp is 2^56; binary64: 2^27).
MASK = 2.0**80
# The formats the method counts in exactly: their largest n (counts of ones stay exact).
LARGEST_N = {numpy.dtype(numpy.float32): 1 << 24, numpy.dtype(numpy.float64): 1 << 27}

# A node while the tree is built: its children, each a value index or another node.
Node = List[Union[int, "Node"]]
# A node of the canonical form: (smallest value index under it, values under it).
Key = Tuple[int, int]


class NotATree(Exception):
    """The routine's answers fit no tree of additions; the text says which answer."""


class Measure:
    """The masked calls of one routine over n values of one format, counted."""

    def __init__(self, routine: Callable[[numpy.ndarray], object], n: int, dtype: numpy.dtype):
        self.routine = routine
        self.n = n
        self.values = numpy.ones(n, dtype=dtype)
        self.plus, self.minus, self.one = dtype.type(MASK), dtype.type(-MASK), dtype.type(1.0)
        self.calls = 0

    def size(self, p: int, j: int) -> int:
        """Returns the size of the smallest subtree holding values p and j."""
        values = self.values
        values[p] = self.plus
        values[j] = self.minus
        total = float(self.routine(values))
        values[p] = self.one
        values[j] = self.one
        self.calls += 1
        if not (total.is_integer() and 0 <= total <= self.n - 2):
            raise NotATree(f"values {p} = +M and {j} = -M: the total {total!r} is no count of ones")
        return self.n - int(total)


def along_path(pivot: int, others: Sequence[int], sizes: Dict[int, int], work: list) -> Node:
    """Returns the subtree of pivot and others, the nodes along pivot's path from their sizes
    (the smallest subtree holding pivot and each), the rest of each node left in work to split."""
    groups: Dict[int, List[int]] = {}
    for j in others:
        groups.setdefault(sizes[j], []).append(j)
    node: Union[int, Node] = pivot
    held = 1
    for size in sorted(groups):
        group = groups[size]
        held += len(group)
        if held != size:
            raise NotATree(f"value {pivot}: {held} values within a subtree of {size}")
        node = [node]
        work.append((group, size, node))
    return node


def reveal_in_process(routine: Callable[[numpy.ndarray], object], n: int,
                      dtype: numpy.dtype = numpy.dtype(numpy.float32)) -> Tuple[List[List[int]], int]:
    """Returns (the additions of routine's tree over n values of dtype, the calls made); raises
    NotATree when its answers fit no tree, ValueError for n or dtype out of reach."""
    dtype = numpy.dtype(dtype)
    if dtype not in LARGEST_N or not 2 <= n <= LARGEST_N[dtype]:
        raise ValueError(f"n = {n} values of {dtype} are out of reach (from 2 to {LARGEST_N.get(dtype, 0)})")
    measure = Measure(routine, n, dtype)
    work: List[Tuple[List[int], int, Node]] = []
    first = {j: measure.size(0, j) for j in range(1, n)}
    root = along_path(0, range(1, n), first, work)
    while work:
        group, size, node = work.pop()
        pivot, rest = group[0], group[1:]
        sizes = {j: measure.size(pivot, j) for j in rest}
        inside = [j for j in rest if sizes[j] < size]
        node.append(along_path(pivot, inside, sizes, work))
        later = [j for j in rest if sizes[j] == size]
        if len(inside) + len(later) != len(rest):
            raise NotATree(f"value {pivot}: joins a value of its group above their node of {size}")
        if later:
            work.append((later, size, node))
    return additions_of(root, n), measure.calls


def additions_of(root: Union[int, Node], n: int) -> List[List[int]]:
    """Returns the additions of the tree under root, each after its operands."""
    additions: List[List[int]] = []
    ids: Dict[int, int] = {}  # id() of a node: its operand number
    stack = [(root, False)]
    while stack:
        node, ready = stack.pop()
        if isinstance(node, int):
            continue
        if ready:
            additions.append([c if isinstance(c, int) else ids[id(c)] for c in node])
            ids[id(node)] = n + len(additions) - 1
        else:
            stack.append((node, True))
            stack.extend((c, False) for c in reversed(node))
    return additions


def canonical(n: int, additions: Sequence[Sequence[int]]) -> frozenset:
    """Returns the tree of additions (reveal's JSON form) over n values as a set that two trees
    share exactly when they add the same sums with the same operands: each node by the smallest
    value under it and how many there are, with its children so named. Raises ValueError when
    the additions make no tree of the n values."""
    low = list(range(n)) + [0] * len(additions)
    size = [1] * n + [0] * len(additions)
    used = [False] * (n + len(additions))
    nodes = []
    for k, operands in enumerate(additions):
        if len(operands) < 2 or any(not 0 <= o < n + k or used[o] for o in operands):
            raise ValueError(f"addition {k} {list(operands)} is no addition of the tree")
        for o in operands:
            used[o] = True
        low[n + k] = min(low[o] for o in operands)
        size[n + k] = sum(size[o] for o in operands)
        nodes.append(((low[n + k], size[n + k]), tuple(sorted((low[o], size[o]) for o in operands))))
    if n > 1 and (not additions or size[-1] != n):
        raise ValueError(f"the additions leave more than one total of the {n} values")
    return frozenset(nodes)
