"""Library summation algorithms, rebuilt from their documented definitions."""

from fractions import Fraction
from typing import List, Optional, Tuple

from .shapes import Values, running

NUMPY_BLOCK = 128  # numpy's pairwise sum adds at most this many values without splitting
NUMPY_UNROLL = 8  # ... in eight interleaved partial sums
NUMPY_BUFFER = 8192  # numpy's default ufunc buffer size, in elements


def numpy_pairwise(v: Values, block: int = NUMPY_BLOCK, unroll: int = NUMPY_UNROLL) -> float:
    """Returns numpy's pairwise sum of v (and the general form with another block and unroll):
    under `unroll` values a running total from 0.0; up to `block` values `unroll` partial sums
    seeded with the first ones, combined pairwise ((r0 + r1) + (r2 + r3)) + …, the rest added
    in order; above that the two halves (the first rounded down to a multiple of `unroll`)
    summed so and added."""
    n = len(v)
    if n < unroll:
        return running(v)
    if n <= block:
        r = list(v[:unroll])
        whole = n - n % unroll
        for i in range(unroll, whole, unroll):
            for k in range(unroll):
                r[k] = r[k] + v[i + k]
        while len(r) > 1:
            r = [r[2 * k] + r[2 * k + 1] for k in range(len(r) // 2)]
        return running(v[whole:], r[0])
    half = n // 2
    half -= half % unroll
    return numpy_pairwise(v[:half], block, unroll) + numpy_pairwise(v[half:], block, unroll)


def counter_pairwise(v: Values, block: int = 16) -> float:
    """Returns D's std.algorithm.sum of a double[] (Phobos' sumPairwise): each whole block of
    `block` values summed by a balanced tree, pushed on a stack; after the k-th push (k from 0)
    the stack's top two merged, lower + upper, once per trailing zero bit of k + 1; the values
    after the last block pushed one at a time so, their count restarting at 0; the stack then
    folded from its top, s = top, s += each entry below; the result 0.0 + s."""
    store: List[float] = []

    def push(x: float, k: int) -> None:
        store.append(x)
        c = k + 1
        while c % 2 == 0:
            upper = store.pop()
            store[-1] = store[-1] + upper
            c //= 2

    whole = len(v) // block
    for k in range(whole):
        level = list(v[k * block : (k + 1) * block])
        while len(level) > 1:
            level = [level[i] + level[i + 1] for i in range(0, len(level), 2)]
        push(level[0], k)
    for i, x in enumerate(v[whole * block :]):
        push(x, i)
    if not store:
        return 0.0
    s = store[-1]
    for x in reversed(store[:-1]):
        s = s + x
    return 0.0 + s


def long_double_sum(v: Values) -> float:
    """Returns R's sum: a running total in the x87's extended format (64-bit significand, round
    to nearest even) of the binary64 values in order, rounded to binary64 once at the end."""
    total = Fraction(0)
    for x in v:
        total = round_to_significand(total + Fraction(x), 64)
    return float(total)


def round_to_significand(q: Fraction, bits: int) -> Fraction:
    """Returns q rounded to the nearest number of `bits` significant bits, ties to even (no
    exponent limits: the workload's sums stay far inside the extended range)."""
    if q == 0:
        return q
    sign, a = (1, q) if q > 0 else (-1, -q)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Fraction(2) ** e > a:
        e -= 1
    scale = Fraction(2) ** (bits - 1 - e)
    m = a * scale
    n = m.numerator // m.denominator
    rest = m - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2 == 1):
        n += 1
    return sign * n / scale


def numpy_chunked(v: Values, chunk: Optional[int] = NUMPY_BUFFER, initial: float = 0.0, block: int = NUMPY_BLOCK,
                  unroll: int = NUMPY_UNROLL) -> float:
    """Returns initial + pairwise(chunk 0) + pairwise(chunk 1) + …: the reduction called once
    per buffer of `chunk` values (None: one chunk), each call adding its pairwise sum to the
    running result."""
    total = initial
    chunk = chunk or len(v)
    for i in range(0, len(v), chunk):
        total = total + numpy_pairwise(v[i : i + chunk], block, unroll)
    return total


def kahan_step(state: Tuple[float, float], value: float) -> Tuple[float, float]:
    """Returns the (sum, compensation) after one step of Collectors.sumWithCompensation:
    tmp = value − c; velvel = sum + tmp; c = (velvel − sum) − tmp; sum = velvel."""
    s, c = state
    tmp = value - c
    velvel = s + tmp
    return velvel, (velvel - s) - tmp


def kahan_sum(v: Values, final: str = "minus") -> float:
    """Returns DoubleStream.sum's compensated sum of v in order: the compensated sum's state
    folded over v from (0, 0), the result sum − c ("minus", the JDK's computeFinalSum since
    the compensation's sign was corrected) or sum + c ("plus", before) or sum alone."""
    s, c = 0.0, 0.0
    for x in v:
        s, c = kahan_step((s, c), x)
    return {"minus": s - c, "plus": s + c, "none": s}[final]


def neumaier_sum(v: Values) -> float:
    """Returns Neumaier's compensated sum of v in order, as CPython 3.12's sum() of floats: from
    s = c = 0, t = s + x; c += (s - t) + x when |s| >= |x|, else (x - t) + s; s = t; s + c."""
    s, c = 0.0, 0.0
    for x in v:
        t = s + x
        c += (s - t) + x if abs(s) >= abs(x) else (x - t) + s
        s = t
    return s + c


def correctly_rounded(v: Values) -> float:
    """Returns the binary64 nearest the exact sum of v (ties to even), through exact rationals."""
    return float(sum((Fraction(x) for x in v), Fraction(0)))


def kahan_state(v: Values) -> Tuple[float, float]:
    """Returns the (sum, compensation) of sumWithCompensation folded over v from (0, 0)."""
    state = (0.0, 0.0)
    for x in v:
        state = kahan_step(state, x)
    return state


def java_stream_parallel(v: Values, parallelism: int) -> float:
    """Returns a parallel DoubleStream.sum of an array: the range halved (left half the
    prefix [lo, (lo + hi) / 2)) while longer than len / (4 × parallelism), each leaf's
    compensated state from (0, 0), each left state combined with its right one by two
    compensated steps, + right sum then − right compensation; the result sum − compensation."""
    threshold = max(len(v) // (parallelism * 4), 1)

    def reduce(lo, hi):
        if hi - lo <= threshold:
            return kahan_state(v[lo:hi])
        mid = (lo + hi) // 2
        left, right = reduce(lo, mid), reduce(mid, hi)
        return kahan_step(kahan_step(left, right[0]), -right[1])

    s, c = reduce(0, len(v))
    return s - c
