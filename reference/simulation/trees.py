"""Trees of additions built again from a shape's parameters, apart from the code that reveals
and describes them: the published trees of docs/reductions.json are rebuilt from their "shape"
and compared with the trees revealed (their canonical form's SHA-256).

A tree of n values is a list of additions (a, b): operands 0 … n−1 are the values, n + k the
result of addition k. Addition is commutative: trees are compared in a canonical form, the
operand holding the smaller value index first, the additions in the post-order that gives.

Usage:
  python3 -m reference.simulation.trees digest REVEAL.json    the canonical digest of a reveal's tree
  python3 -m reference.simulation.trees check REDUCTIONS.json rebuild every row that has a shape
"""

import hashlib
import json
import sys
from typing import Any, Dict, List, Optional, Sequence, Tuple

# A node: a value index, an addition's id, or None for an empty sum (+0).
Node = Optional[int]
Additions = List[Tuple[int, int]]


class Builder:
    """Collects the additions of a tree of n values."""

    def __init__(self, n: int):
        self.n = n
        self.additions: Additions = []

    def add(self, a: Node, b: Node) -> Node:
        """Returns the node of a + b; an empty operand leaves the other as it is."""
        if a is None:
            return b
        if b is None:
            return a
        self.additions.append((a, b))
        return self.n + len(self.additions) - 1

    def chain(self, items: Sequence[Node], total: Node = None) -> Node:
        """Returns ((total + items[0]) + items[1]) + …"""
        for x in items:
            total = self.add(total, x)
        return total

    def levels(self, items: Sequence[Node]) -> Node:
        """Returns items added in pairs level by level, an odd last one carried up."""
        level = [x for x in items if x is not None]
        while len(level) > 1:
            level = [self.add(level[i], level[i + 1]) if i + 1 < len(level) else level[i]
                     for i in range(0, len(level), 2)]
        return level[0] if level else None

    def halved(self, items: List[Node], once: bool = False) -> List[Node]:
        """Returns items halved: item k + item k + half, down to one (or one level only)."""
        while len(items) > 1:
            half = (len(items) + 1) // 2
            items = [self.add(items[k], items[k + half]) if k + half < len(items) else items[k]
                     for k in range(half)]
            if once:
                break
        return items

    def combined(self, items: List[Node], how: str, once: bool = False) -> List[Node]:
        """Returns items combined as how names it ("chain", "halving", "pairwise")."""
        if len(items) <= 1:
            return items
        if how == "chain":
            return [self.chain(items)]
        if how == "pairwise":
            return [self.levels(items)]
        if how == "halving":
            return self.halved(items, once)
        raise ValueError(f"no way of combining named {how!r}")


def numpy_pairwise(b: Builder, ops: Sequence[Node]) -> Node:
    """numpy's pairwise sum: under 8 in order; up to 128 by 8 strided accumulators combined
    ((r0 + r1) + (r2 + r3)) + ((r4 + r5) + (r6 + r7)), the rest in order; above, split at half
    rounded down to a multiple of 8."""
    m = len(ops)
    if m < 8:
        return b.chain(ops)
    if m <= 128:
        r = [b.chain(ops[j:m - m % 8:8]) for j in range(8)]
        total = b.add(b.add(b.add(r[0], r[1]), b.add(r[2], r[3])), b.add(b.add(r[4], r[5]), b.add(r[6], r[7])))
        return b.chain(ops[m - m % 8:], total)
    half = m // 2 - (m // 2) % 8
    return b.add(numpy_pairwise(b, ops[:half]), numpy_pairwise(b, ops[half:]))


def halves(b: Builder, ops: Sequence[Node], larger_first: bool) -> Node:
    """Recursive halving: the first half (floor, or ceil) so summed, the rest so, the two added."""
    if len(ops) <= 1:
        return ops[0] if ops else None
    half = (len(ops) + 1) // 2 if larger_first else len(ops) // 2
    return b.add(halves(b, ops[:half], larger_first), halves(b, ops[half:], larger_first))


def cascade(b: Builder, ops: Sequence[Node], step: int, levels: int) -> Node:
    """A running total of step values flushed into the level above; level k flushed into k + 1
    when the count of values added is a multiple of step^(k+1); the levels then added into the
    lowest, in order."""
    level: List[Node] = [None] * levels
    done = 0
    while done + step <= len(ops):
        level[0] = b.chain(ops[done:done + step], level[0])
        done += step
        for k in range(1, levels):
            level[k] = b.add(level[k], level[k - 1])
            level[k - 1] = None
            if done % step ** (k + 1) != 0:
                break
    level[0] = b.chain(ops[done:], level[0])
    return b.chain(level[1:], level[0])


def strided(b: Builder, ops: Sequence[Node], shape: Dict[str, Any]) -> Node:
    """A strided kernel: the head and the tail kept left out; each width in turn takes the full steps left, value i
    of a phase to accumulator i mod width, accumulator j + width folded into j first; the last
    accumulators as rows of lanes, combined step by step; then the head and the tail in order."""
    head = min(shape["head"], len(ops))
    end = max(head, len(ops) - shape["tail"])  # the phases' values end here, or before
    at, acc = head, []  # type: Tuple[int, List[Node]]
    for p, width in enumerate(shape["widths"]):
        taken = (end - at) // width * width
        phase = ops[at:at + taken]
        if p == 0:
            each = shape["each"]
            lanes = [phase[j::width] for j in range(width)]
            if each["kind"] == "cascade":
                acc = [cascade(b, lane, each["step"], each["levels"]) for lane in lanes]
            else:
                acc = [b.chain(lane) for lane in lanes]
        else:
            for j in range(width, len(acc)):  # j + width folded into j (j + 2 width after it, and so on)
                acc[j % width] = b.add(acc[j % width], acc[j])
            acc = acc[:width]
            for i, x in enumerate(phase):
                acc[i % width] = b.add(acc[i % width], x)
        at += taken
    lanes = max(1, min(shape["lanes"], len(acc)))
    grid = [acc[r:r + lanes] for r in range(0, len(acc), lanes)]
    for step in shape["steps"]:
        if step["along"] == "lanes":
            grid = [b.combined(row, step["how"], step["once"]) for row in grid]
        else:
            widest = max(len(row) for row in grid)  # a last row may be shorter
            columns = [b.combined([row[k] for row in grid if k < len(row)], step["how"], step["once"])
                       for k in range(widest)]
            grid = [[column[r] for column in columns if r < len(column)] for r in range(len(columns[0]))]
    total = b.chain([x for row in grid for x in row])
    return b.chain(list(ops[:head]) + list(ops[at:]), total)


def build(b: Builder, ops: Sequence[Node], shape: Dict[str, Any]) -> Node:
    """Gives b the additions of shape over ops; returns the total's node."""
    kind = shape["kind"]
    if kind == "in order":
        return b.chain(ops)
    if kind == "reverse order":
        return b.chain(list(reversed(ops)))
    if kind == "rotated order":
        step = -1 if shape["reverse"] else 1
        return b.chain([ops[(shape["start"] + step * i) % len(ops)] for i in range(len(ops))])
    if kind == "interleaved":
        lanes = shape["lanes"]
        return b.combined([b.chain(ops[j::lanes]) for j in range(lanes)], shape["combined"])[0]
    if kind == "numpy pairwise":
        return numpy_pairwise(b, ops)
    if kind == "halves":
        return halves(b, ops, shape["larger first"])
    if kind == "levels":
        return b.levels(ops)
    if kind == "strided":
        return strided(b, ops, shape)
    if kind == "parts":
        totals, at = [], 0
        for run in shape["parts"]:
            for _ in range(run["count"]):
                totals.append(build(b, ops[at:at + run["size"]], run["shape"]))
                at += run["size"]
        if at != len(ops):
            raise ValueError(f"parts of {at} values for {len(ops)}")
        return build(b, totals, shape["combined"])
    raise ValueError(f"no shape kind {kind!r}")


def tree_of(shape: Dict[str, Any], n: int) -> Additions:
    """Returns the additions of shape over n values."""
    b = Builder(n)
    build(b, list(range(n)), shape)
    return b.additions


def canonical(n: int, additions: Sequence[Sequence[int]]) -> Additions:
    """Returns the tree in canonical form: the operand holding the smaller value first, the
    additions in the post-order that gives; raises ValueError when it is no tree of n values."""
    if len(additions) != n - 1:
        raise ValueError(f"{len(additions)} additions for {n} values")
    used = [False] * (2 * n - 1)
    for k, pair in enumerate(additions):
        for operand in pair:
            if not 0 <= operand < n + k or used[operand]:
                raise ValueError(f"addition {k} uses operand {operand}: not a value or an earlier addition, "
                                 "or used twice")
            used[operand] = True
    low = list(range(n)) + [0] * len(additions)
    for k, (a, b) in enumerate(additions):
        low[n + k] = min(low[a], low[b])
    out: Additions = []
    renamed = list(range(n)) + [0] * len(additions)
    pending = [(2 * n - 2, False)] if n > 1 else []
    while pending:
        v, expanded = pending.pop()
        if v < n:
            continue
        a, b = additions[v - n]
        if low[b] < low[a]:
            a, b = b, a
        if expanded:
            out.append((renamed[a], renamed[b]))
            renamed[v] = n + len(out) - 1
        else:
            pending += [(v, True), (b, False), (a, False)]
    if len(out) != n - 1:
        raise ValueError("the additions are not one tree")
    return out


def digest(n: int, additions: Sequence[Sequence[int]]) -> str:
    """Returns the SHA-256 of the tree's canonical form, written "a b\\n" an addition."""
    text = "".join(f"{a} {b}\n" for a, b in canonical(n, additions))
    return hashlib.sha256(text.encode()).hexdigest()


def check(path: str) -> int:
    """Rebuilds every row of a published file that has a shape and compares it with the tree
    revealed; returns the exit status (1 when one differs)."""
    rows = json.load(open(path, encoding="utf-8"))["rows"]
    passed = failed = 0
    for row in rows:
        if row.get("shape") is None:
            continue
        try:
            rebuilt = digest(row["n"], tree_of(row["shape"], row["n"]))
        except (ValueError, KeyError, IndexError, TypeError) as error:
            rebuilt = f"no tree: {error}"
        if rebuilt == row.get("tree"):
            passed += 1
        else:
            failed += 1
            print(f"{row['row']}: the tree built from its shape is not the one revealed ({rebuilt})")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


def main(argv: List[str]) -> int:
    """Runs the command argv names; returns the exit status."""
    if len(argv) != 2 or argv[0] not in ("digest", "check"):
        print("usage: python3 -m reference.simulation.trees digest REVEAL.json | check REDUCTIONS.json",
              file=sys.stderr)
        return 2
    try:
        if argv[0] == "check":
            return check(argv[1])
        result = json.load(open(argv[1], encoding="utf-8"))
        print(digest(result["n"], result["additions"]))
    except (OSError, ValueError, KeyError, TypeError, IndexError) as error:
        print(f"reference.simulation.trees {argv[0]}: {argv[1]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
