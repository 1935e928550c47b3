"""Building blocks of the summation shapes seen in compiled and library code.

Every function adds binary64 values one rounded addition at a time, in exactly the grouping
its docstring states; nothing here reassociates.
"""

from typing import Callable, List, Optional, Sequence, Set, Tuple, Union

# Values in the order they are added: binary64 numbers as Python floats.
Values = List[float]
# What a shape gives: one total, or every total a nondeterministic shape can give.
Total = Union[float, Set[float]]
# A shape: the function of the shuffled values that gives its total.
Shape = Callable[[Values], Total]
# How a group of values is added onto a partial sum: grouping(acc, group) → the new sum.
Grouping = Callable[[float, Sequence[float]], float]


def running(items: Sequence[float], total: float = 0.0) -> float:
    """Returns total + items[0] + items[1] + …, added strictly left to right."""
    for x in items:
        total = total + x
    return total


def group_chained(acc: float, q: Sequence[float]) -> float:
    """Returns acc + (((q0 + q1) + q2) + …): a group summed in order, then added."""
    return acc + running(q[1:], q[0])


def group_paired(acc: float, q: Sequence[float]) -> float:
    """Returns acc + ((q0 + q1) + (q2 + q3)) for a group of four."""
    return acc + ((q[0] + q[1]) + (q[2] + q[3]))


def group_121(acc: float, q: Sequence[float]) -> float:
    """Returns ((acc + q0) + (q1 + q2)) + q3 for a group of four."""
    return ((acc + q[0]) + (q[1] + q[2])) + q[3]


def group_rising(acc: float, q: Sequence[float]) -> float:
    """Returns clang's regrouping of an unrolled chain of U arrivals: groups of 1, 2, 3, … arrivals
    (the last cut short), each summed in order and added to acc in turn:
    ((acc + q0) + (q1 + q2)) + ((q3 + q4) + q5) …"""
    first, size = 0, 1
    while first < len(q):
        group = q[first : first + size]
        acc = acc + running(group[1:], group[0])
        first, size = first + size, size + 1
    return acc


def group_one_by_one(acc: float, q: Sequence[float]) -> float:
    """Returns acc + q0 + q1 + …, each added in turn."""
    return running(q, acc)


def partial_sums(v: Values, count: int, per_step: int = 1, grouping: Grouping = group_one_by_one,
                 initial: Optional[Sequence[float]] = None) -> Tuple[List[float], Values]:
    """Returns (sums, rest): value i goes to partial sum i mod count (starting from initial,
    zeros by default); each partial sum takes its values per_step at a time through
    grouping(acc, values). Only whole steps (count × per_step values) are taken; rest is
    what they leave over."""
    step = count * per_step
    whole = len(v) // step * step
    sums = list(initial) if initial is not None else [0.0] * count
    for base in range(0, whole, step):
        for p in range(count):
            sums[p] = grouping(sums[p], v[base + p : base + step : count])
    return sums, v[whole:]


def halve(lanes: List[float]) -> float:
    """Returns one lane from a power-of-two count: high half + low half, repeatedly."""
    while len(lanes) > 1:
        h = len(lanes) // 2
        lanes = [lanes[i] + lanes[i + h] for i in range(h)]
    return lanes[0]


def pairwise_tree(items: List[float]) -> float:
    """Returns (i0 + i1) + (i2 + i3) …, adjacent pairs added level by level (power of two)."""
    while len(items) > 1:
        items = [items[i] + items[i + 1] for i in range(0, len(items), 2)]
    return items[0]


def combine_vectors(sums: List[float], lanes: int, how: str, lane_order: str = "halved") -> float:
    """Returns the total of partial sums laid out as vectors of `lanes` lanes: the vectors
    added in a chain ((p0 + p1) + p2) … or as a pairwise tree, then the lanes halved, or
    added in order ((l0 + l1) + l2) … when lane_order is "chained"."""
    vectors = [sums[i : i + lanes] for i in range(0, len(sums), lanes)]
    if how == "chain":
        acc = vectors[0]
        for vec in vectors[1:]:
            acc = [a + b for a, b in zip(acc, vec)]
    else:
        while len(vectors) > 1:
            vectors = [[a + b for a, b in zip(vectors[i], vectors[i + 1])] for i in range(0, len(vectors), 2)]
        acc = vectors[0]
    return halve(acc) if lane_order == "halved" else running(acc[1:], acc[0])
