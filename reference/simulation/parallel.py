"""How OpenMP runtimes and parallel libraries split a loop over threads and join the parts."""

import itertools
from typing import Callable, List, Set, Tuple

from .shapes import Values, running


def balanced_chunks(n: int, threads: int) -> List[Tuple[int, int]]:
    """Returns the [start, end) ranges of a static schedule that gives the first n mod T
    threads one extra iteration (libgomp; libomp's balanced static)."""
    q, r = divmod(n, threads)
    bounds, start = [], 0
    for t in range(threads):
        end = start + q + (1 if t < r else 0)
        bounds.append((start, end))
        start = end
    return bounds


def greedy_chunks(n: int, threads: int) -> List[Tuple[int, int]]:
    """Returns the [start, end) ranges of a static schedule of ceil(n / T) iterations per
    thread, the last thread taking what is left (libomp's greedy static)."""
    size = -(-n // threads)
    return [(min(t * size, n), min((t + 1) * size, n)) for t in range(threads)]


CHUNKINGS = {"balanced": balanced_chunks, "greedy": greedy_chunks}


def thread_partials(v: Values, threads: int, chunking: str = "balanced",
                    inner: Callable[[Values], float] = running) -> List[float]:
    """Returns each thread's private total: inner(its chunk), the chunk summed from 0.0."""
    return [inner(v[a:b]) for a, b in CHUNKINGS[chunking](len(v), threads)]


def hyper_gather(partials: List[float], branch_bits: int) -> float:
    """Returns the total a hypercube gather forms: at level k, thread i (a multiple of
    2^(b(k+1))) adds the totals of threads i + j·2^(bk), j = 1 … 2^b − 1, in order."""
    sums = list(partials)
    fan = 1 << branch_bits
    stride = 1
    while stride < len(sums):
        for i in range(0, len(sums), stride * fan):
            for j in range(1, fan):
                child = i + j * stride
                if child < len(sums):
                    sums[i] = sums[i] + sums[child]
        stride *= fan
    return sums[0]


def arrival_outcomes(partials: List[float], initial: float = 0.0) -> Set[float]:
    """Returns the set of totals ((initial + p_a) + p_b) + … over every order of arrival."""
    return {running(perm, initial) for perm in itertools.permutations(partials)}
