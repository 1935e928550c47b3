"""What each known routine must answer to a request, computed here independently.

A request is n and its items, a dict index -> float (every other value is 1.0). A model's
expected() returns the set of binary64 answers it allows: one for a deterministic routine,
several for one whose additions may arrive in any order (an OpenMP reduction).
"""

import itertools
import math
from fractions import Fraction
from typing import Callable, Dict, List, Optional, Set, Tuple, Union

from . import trees

# The magnitude a masked request puts at i (positive) and j (negative): large enough that every
# sum of fewer than 2^27 ones vanishes beside it.
MASK = 2.0 ** 80
# A request's items: index → value, or (value, weight) for a routine of products; every other
# value is 1.0, every weight not given 1.0.
Items = Dict[int, Union[float, Tuple[float, float]]]


def masked_items(i: int, j: int) -> Items:
    """Returns the items of the masked request that cancels +2^80 at i against -2^80 at j."""
    return {i: MASK, j: -MASK}


def full_values(n: int, items: Items) -> List[float]:
    """Returns the n values of a request: 1.0 except at its items."""
    values = [1.0] * n
    for index, value in items.items():
        values[index] = value[0] if isinstance(value, tuple) else value
    return values


def full_weights(n: int, items: Items) -> List[float]:
    """Returns the n weights of a request: 1.0 except where its items give one."""
    weights = [1.0] * n
    for index, value in items.items():
        if isinstance(value, tuple):
            weights[index] = value[1]
    return weights


def fma(x: float, w: float, s: float) -> float:
    """Returns x * w + s rounded once to binary64 (exact rational arithmetic), the sign of an
    exact zero as IEEE 754's fused multiply-add gives it."""
    exact = Fraction(x) * Fraction(w) + Fraction(s)
    if exact == 0:  # -0 only when a zero product and s are both -0, as in an addition of zeros
        product_zero = x == 0 or w == 0
        product_negative = math.copysign(1.0, x) * math.copysign(1.0, w) < 0
        return -0.0 if product_zero and product_negative and math.copysign(1.0, s) < 0 else 0.0
    return float(exact)


class Subtrees:
    """The sizes of a tree's subtrees and the smallest subtree holding two values, found by
    doubling jumps up the tree."""

    def __init__(self, tree):
        n, count = tree.n, tree.n + 1 + len(tree.left)
        self.size = [1] * n + [0] * (count - n)
        parent = list(range(count))
        for k, (a, b) in enumerate(zip(tree.left, tree.right)):
            node = n + 1 + k
            self.size[node] = self.size[a] + self.size[b]
            parent[a] = parent[b] = node
        self.depth = [0] * count
        for k in reversed(range(len(tree.left))):
            node = n + 1 + k
            for child in (tree.left[k], tree.right[k]):
                self.depth[child] = self.depth[node] + 1
        self.up = [parent]
        while len(self.up) < max(self.depth, default=0).bit_length():
            previous = self.up[-1]
            self.up.append([previous[previous[v]] for v in range(count)])

    def smallest_holding(self, i: int, j: int) -> int:
        """Returns the number of values under the lowest node above both values i and j."""
        if self.depth[i] < self.depth[j]:
            i, j = j, i
        climb = self.depth[i] - self.depth[j]
        for level, jump in enumerate(self.up):
            if climb >> level & 1:
                i = jump[i]
        for jump in reversed(self.up):
            if jump[i] != jump[j]:
                i, j = jump[i], jump[j]
        return self.size[i if i == j else self.up[0][i]]


class TreeModel:
    """A routine with one fixed tree of additions for each n, made by build(n)."""

    def __init__(self, build):
        self.build = build
        self.cache = {}

    def _tree(self, n):
        """Returns the tree for n with its subtree table, made once."""
        if n not in self.cache:
            tree = self.build(n)
            self.cache[n] = (tree, Subtrees(tree))
        return self.cache[n]

    def expected(self, n: int, items: Items) -> Set[float]:
        """Returns {the tree's sum of the request's values}."""
        return {self._tree(n)[0].evaluate(full_values(n, items))}

    def masked(self, n: int, i: int, j: int) -> Set[float]:
        """Returns {n minus the size of the smallest subtree holding i and j}."""
        return {float(n - self._tree(n)[1].smallest_holding(i, j))}


class DirectModel:
    """A routine given by a function of (n, items) returning the set of answers it allows."""

    def __init__(self, answers):
        self.expected = answers

    def masked(self, n: int, i: int, j: int) -> Set[float]:
        """Returns the answers to the masked request, computed as for any other."""
        return self.expected(n, masked_items(i, j))


def correctly_rounded(n: int, items: Items) -> Set[float]:
    """Returns {the exact sum of the values rounded once to binary64} (math.fsum's promise)."""
    exact = Fraction(n - len(items)) + sum(Fraction(v) for v in items.values())
    return {float(exact)}


def neumaier(n: int, items: Items) -> Set[float]:
    """Returns {CPython 3.12's builtin sum of floats}: a running total from 0.0 with Neumaier's
    compensation, the compensation added at the end when it is nonzero and finite."""
    total = compensation = 0.0
    for x in full_values(n, items):
        t = total + x
        if abs(total) >= abs(x):
            compensation += (total - t) + x
        else:
            compensation += (x - t) + total
        total = t
    if compensation and math.isfinite(compensation):
        total += compensation
    return {total}


def openmp_static(threads: int) -> Callable[[int, Items], Set[float]]:
    """Returns the model of `parallel for reduction(+:s) schedule(static)` on threads threads:
    the first n mod threads threads take one value more than the others, each adds its share in
    order from 0.0, and the shares are added into 0.0 in any order of arrival."""

    def answers(n: int, items: Items) -> Set[float]:
        values = full_values(n, items)
        base, extra = divmod(n, threads)
        shares, first = [], 0
        for t in range(threads):
            length = base + (1 if t < extra else 0)
            share = 0.0
            for x in values[first:first + length]:
                share += x
            shares.append(share)
            first += length
        results = set()
        for order in itertools.permutations(shares):
            total = 0.0
            for share in order:
                total += share
            results.add(total)
        return results

    return answers


class ProductsModel:
    """A dot product over a tree model's tree: each value times its weight, each product rounded
    before it is added (fused false) or fused into the addition that adds it (an addition of a
    value's product x * w to s gives fma(x, w, s); of two products, the second operand's is
    fused). Masked requests, all weights 1.0, count as the tree's."""

    def __init__(self, model: "TreeModel", fused: bool):
        self.model = model
        self.fused = fused

    def masked(self, n: int, i: int, j: int) -> Set[float]:
        """Returns the tree's count for the masked pair."""
        return self.model.masked(n, i, j)

    def expected(self, n: int, items: Items) -> Set[float]:
        """Returns {the tree's sum of the products of the request's values and weights}."""
        tree = self.model._tree(n)[0]
        values, weights = full_values(n, items), full_weights(n, items)
        slots = [x * w for x, w in zip(values, weights)] + [0.0]
        for a, b in zip(tree.left, tree.right):
            if self.fused and (b < n or a < n):
                leaf, other = (b, a) if b < n else (a, b)
                slots.append(fma(values[leaf], weights[leaf], slots[other]))
            else:
                slots.append(slots[a] + slots[b])
        return {slots[tree.root]}


# A routine's model: a fixed tree for each n, or a function giving the answers it allows.
Model = Union[TreeModel, DirectModel, ProductsModel]
# The models by name: each known routine's tree, or its direct computation.
MODELS = {
    "strict-loop": lambda: TreeModel(trees.strict_loop),
    "reverse-loop": lambda: TreeModel(trees.reverse_loop),
    "interleaved4": lambda: TreeModel(trees.interleaved4),
    "pairwise": lambda: TreeModel(trees.pairwise),
    "numpy-sum": lambda: TreeModel(trees.numpy_sum),
    "openblas-ddot": lambda: TreeModel(trees.openblas_ddot),
    "numpy-dot": lambda: TreeModel(trees.numpy_dot),
    "correctly-rounded": lambda: DirectModel(correctly_rounded),
    "neumaier": lambda: DirectModel(neumaier),
}
# Threads an "openmp-static:T" model may name.
MAX_OPENMP_THREADS = 8


def make_model(name: str) -> Optional[Model]:
    """Returns the model called name (see MODELS, or openmp-static:T), or None if unknown."""
    if name in MODELS:
        return MODELS[name]()
    prefix, _, threads = name.partition(":")
    if prefix == "openmp-static" and threads.isdigit() and 1 <= int(threads) <= MAX_OPENMP_THREADS:
        return DirectModel(openmp_static(int(threads)))
    return None


def model_names() -> List[str]:
    """Returns the names make_model knows, for a usage message."""
    return sorted(MODELS) + [f"openmp-static:T (T = 1..{MAX_OPENMP_THREADS})"]
