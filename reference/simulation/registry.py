"""Shape names and what they compute: make(name) → (scaling, function of the shuffled values).

A function returns one float (a deterministic shape) or a set of floats (a shape whose
result depends on the order in which threads finish: every total it can give).

Names (scaling "div" or "rcp" first, as in the project's family of evaluations):
  strict                   div-seq: one running total in order
  S-exact                  the correctly rounded sum
  S-seq                    one running total in order
  S-vL                     one vector of L lanes, halved at the end; leftovers in order
  S-vLxV                   V vectors of L lanes, vectors chained, lanes halved; leftovers
  S-g4p-seq                t + ((a + b) + (c + d)) per four values (libstdc++ std::reduce)
  S-aG-vLxV                vLxV whose partial sums each take their arrivals four at a time,
                           grouped as G: 121 ((t + q0) + (q1 + q2)) + q3, 4c t + (((q0 + q1)
                           + q2) + q3), 4p t + ((q0 + q1) + (q2 + q3))
  S-g121-vLxV-tx           passes of four to vLxV as ((t + a) + (b + c)) + d; passes left
                           over added t + ((a + c) + (b + d)) (clang's std::reduce)
  S-vL-he                  vL, then halved once, one half-width step over the next L/2
                           values if as many are left, halved, the rest in order (gcc AVX-512;
                           the family's tail tw, in a team's threads)
  S-g4p-hK                 the array halved K times, the g4p steps restarting at each range,
                           the ranges folded in order by one total (TBB par on one CPU)
  S-vLxV-lc                vLxV, vectors chained, then the lanes added in order
                           ((l0 + l1) + l2) … instead of halved (clang omp simd, strict FP)
  S-kahan                  DoubleStream.sum, sequential (compensated)
  S-neumaier               Python 3.12's sum() of floats (Neumaier's compensation)
  S-dpw16[-c4|-seq][-v2t|-v2a]  D's std.algorithm.sum: blocks of 16 as balanced trees on a stack
                           carried like a binary counter, the stack added from the top; each
                           block as gcc's fast-math leaves it (-c4: its four fours chained)
                           or LLVM's (-seq: a running total); the stack's last loop in two
                           lanes, the top in lane 0 (-v2t, LLVM) or added after (-v2a, gcc)
  S-ld                     one running total with a 64-bit significand, rounded once (R's sum)
  S-torch-vL               torch.sum (float64, CPU): vectors of L in rows of four, four
                           accumulators each cascaded over four levels flushed every 16 rows
  S-sum2                   TwoSum's errors added up beside the total (Octave's sum 'extra')
  S-eigen-vL-hH[-lh][-hv]  Eigen's Map sum: packets of L from v[H] in two accumulators,
                           lanes halved to four, then (l0 + l1) + (l2 + l3) (with -lh halved
                           to one), then v[0 … H) in order (with -hv its first four as one
                           vector, gcc's fast-math), then the tail
  S-kahan-fjP              DoubleStream.sum, parallel, common-pool parallelism P (the family
                           writes each split with the smallest P that makes it: fj7 is fj5)
  S-np-bufB                numpy.sum: 0.0 + pairwise(each buffer of B values), in order
  S-pwBxU[cC]              the general pairwise sum: blocks of B values in U partial sums,
                           over chunks of C values (one chunk without c)
  S-ompT-J-INNER           T balanced static chunks, each summed by INNER (any shape
                           above but kahan/np/exact), joined as J: chain (thread order),
                           hyper1 (binary tree), arrival (any order of arrival)
"""

import re
from typing import Callable, Optional, Tuple

from .compensated import sum2
from .library import (correctly_rounded, d_pairwise, eigen_redux, extended_running, java_stream_parallel, kahan_sum,
                      neumaier_sum, numpy_chunked, torch_cascade)
from .parallel import arrival_outcomes, hyper_gather, thread_partials
from .shapes import (Grouping, Shape, Values, combine_vectors, group_121, group_chained, group_paired, partial_sums,
                     running)

ARRIVAL_GROUPS = {"121": group_121, "4c": group_chained, "4p": group_paired}
ARRIVALS_PER_PASS = 4  # the regrouped shapes take each partial sum's arrivals four at a time


def lanes(lane_count: int, vectors: int = 1, grouping: Optional[Grouping] = None,
          lane_order: str = "halved") -> Callable[[Values], float]:
    """Returns the vLxV shape, its partial sums optionally fed through an arrival grouping:
    whole grouped passes first, then the whole single steps left (each partial sum adding
    one value, as the vector loop's remainder iterations do), vectors chained, lanes
    halved, the last values in order."""
    count = lane_count * vectors

    def total(v):
        sums, rest = [0.0] * count, v
        if grouping is not None:
            sums, rest = partial_sums(v, count, ARRIVALS_PER_PASS, grouping)
        sums, rest = partial_sums(rest, count, initial=sums)
        return running(rest, combine_vectors(sums, lane_count, "chain", lane_order))

    return total


def fours_paired(v: Values) -> float:
    """Returns libstdc++'s std::reduce: t + ((a + b) + (c + d)) per four, the rest in order."""
    whole = len(v) // 4 * 4
    t = 0.0
    for i in range(0, whole, 4):
        t = t + ((v[i] + v[i + 1]) + (v[i + 2] + v[i + 3]))
    return running(v[whole:], t)


def passes_in_lanes(lane_count: int, vectors: int) -> Callable[[Values], float]:
    """Returns clang's vectorised std::reduce: the values in passes of four, pass i to partial
    sum i mod (L·V), each pass added as ((t + a) + (b + c)) + d; vectors chained, lanes
    halved; each pass left over then added to the total as t + ((a + c) + (b + d)); the
    last values (fewer than four) in order."""

    def total(v):
        count = lane_count * vectors
        passes = [v[i : i + 4] for i in range(0, len(v) // 4 * 4, 4)]
        whole = len(passes) // count * count
        sums = [0.0] * count
        for i in range(whole):
            sums[i % count] = group_121(sums[i % count], passes[i])
        t = combine_vectors(sums, lane_count, "chain")
        for a, b, c, d in passes[whole:]:
            t = t + ((a + c) + (b + d))
        return running(v[len(v) // 4 * 4 :], t)

    return total


def half_width_epilogue(lane_count: int) -> Callable[[Values], float]:
    """Returns gcc's AVX-512 loop with its vector epilogue: one vector of L lanes over whole
    steps; halved once (lane l + lane l + L/2); if L/2 values or more are left, the next L/2
    added lane by lane at half width; halved to one lane; the last values in order."""
    half = lane_count // 2

    def total(v):
        sums, rest = partial_sums(v, lane_count)
        acc = [sums[i] + sums[i + half] for i in range(half)]
        if len(rest) >= half:
            acc = [a + x for a, x in zip(acc, rest[:half])]
            rest = rest[half:]
        return running(rest, combine_vectors(acc, half, "chain"))

    return total


def fours_paired_in_ranges(levels: int) -> Callable[[Values], float]:
    """Returns TBB's std::reduce(par) on one CPU: the range halved `levels` times (left half
    the shorter), one body folding the ranges in order, the four-value steps restarting at
    each range's start (its last 1 … 3 values added in order)."""

    def total(v):
        bounds = [(0, len(v))]
        for _ in range(levels):
            bounds = [half for lo, hi in bounds for half in ((lo, lo + (hi - lo) // 2), (lo + (hi - lo) // 2, hi))]
        t = 0.0
        for lo, hi in bounds:
            part = v[lo:hi]
            whole = len(part) // 4 * 4
            for i in range(0, whole, 4):
                t = t + ((part[i] + part[i + 1]) + (part[i + 2] + part[i + 3]))
            t = running(part[whole:], t)
        return t

    return total


def inner_shape(body: str) -> Optional[Callable[[Values], float]]:
    """Returns the single-thread function a body names, or None if it names none."""
    if body == "seq":
        return running
    if body == "g4p-seq":
        return fours_paired
    m = re.fullmatch(r"g4p-h(\d+)", body)
    if m:
        return fours_paired_in_ranges(int(m.group(1)))
    m = re.fullmatch(r"v(\d+)x(\d+)-lc", body)
    if m:
        return lanes(int(m.group(1)), int(m.group(2)), lane_order="chained")
    m = re.fullmatch(r"v(\d+)-he", body)
    if m:
        return half_width_epilogue(int(m.group(1)))
    m = re.fullmatch(r"g121-v(\d+)(?:x(\d+))?-tx", body)
    if m:
        return passes_in_lanes(int(m.group(1)), int(m.group(2) or 1))
    m = re.fullmatch(r"(?:a(121|4c|4p)-)?v(\d+)(?:x(\d+))?", body)
    if m:
        grouping = ARRIVAL_GROUPS[m.group(1)] if m.group(1) else None
        return lanes(int(m.group(2)), int(m.group(3) or 1), grouping)
    return None


def omp(threads: int, join: str, inner: Callable[[Values], float]) -> Shape:
    """Returns the OpenMP static-schedule shape over balanced chunks with the given join."""

    def total(v):
        partials = thread_partials(v, threads, "balanced", inner)
        if join == "chain":
            return running(partials)
        if join == "hyper1":
            return hyper_gather(partials, 1)
        return arrival_outcomes(partials)

    return total


def body_shape(body: str) -> Optional[Shape]:
    """Returns the function a name's body (the part after the scaling) stands for."""
    fixed = {"exact": correctly_rounded, "kahan": kahan_sum, "neumaier": neumaier_sum,
             "ld": extended_running, "sum2": sum2}
    if body in fixed:
        return fixed[body]
    m = re.fullmatch(r"kahan-fj(\d+)", body)
    if m:
        return lambda v, p=int(m.group(1)): java_stream_parallel(v, p)
    m = re.fullmatch(r"dpw16(?:-(c4|seq))?(?:-(v2t|v2a))?", body)
    if m:
        return lambda v, block=m.group(1) or "tree", end=m.group(2) or "seq": d_pairwise(v, block, end)
    m = re.fullmatch(r"torch-v(\d+)", body)
    if m:
        return lambda v, lanes=int(m.group(1)): torch_cascade(v, lanes)
    m = re.fullmatch(r"eigen-v(\d+)-h(\d+)(-lh)?(-hv)?", body)
    if m:
        final, hv = "halved" if m.group(3) else "hadd", bool(m.group(4))
        return lambda v, lanes=int(m.group(1)), head=int(m.group(2)): eigen_redux(v, lanes, head, final, hv)
    m = re.fullmatch(r"np-buf(\d+)", body)
    if m:
        return lambda v, b=int(m.group(1)): numpy_chunked(v, b)
    m = re.fullmatch(r"pw(\d+)x(\d+)(?:c(\d+))?", body)
    if m:
        block, unroll, chunk = int(m.group(1)), int(m.group(2)), int(m.group(3) or 0)
        return lambda v: numpy_chunked(v, chunk or None, block=block, unroll=unroll)
    m = re.fullmatch(r"omp(\d+)-(chain|hyper1|arrival)-(.+)", body)
    if m and inner_shape(m.group(3)):
        return omp(int(m.group(1)), m.group(2), inner_shape(m.group(3)))
    return inner_shape(body)


def make(name: str) -> Tuple[str, Shape]:
    """Returns (scaling, function) for a shape name. Raises ValueError for an unknown name."""
    if name == "strict":
        return "div", running
    scaling, _, body = name.partition("-")
    fn = body_shape(body) if scaling in ("div", "rcp") else None
    if fn is None:
        raise ValueError(f'"{name}" is not a simulated shape')
    return scaling, fn


# The shapes match tries on every row; OpenMP rows also get shapes built from their inner one.
BASE_SHAPES = ["strict", "div-exact", "div-kahan", "div-kahan-fj1", "div-kahan-fj3", "div-kahan-fj7",
               "div-np-buf8192", "div-a121-v4", "rcp-a121-v4",
               "rcp-g121-v8-tx", "rcp-g121-v4x4-tx", "div-g4p-h4", "div-v8x4-lc",
               "div-dpw16", "rcp-dpw16-c4-v2a", "rcp-dpw16-seq-v2t",
               "rcp-dpw16-seq", "div-ld", "div-neumaier", "div-sum2", "div-torch-v4",
               "div-torch-v8"] + [
                   f"{s}-eigen-{v}{f}" for s in ("div", "rcp") for v in ("v4-h2", "v8-h6") for f in ("", "-lh", "-hv")]
OMP_JOINS = ("chain", "hyper1", "arrival")
