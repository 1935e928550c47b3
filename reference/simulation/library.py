"""Library summation algorithms, rebuilt from their documented definitions."""

from fractions import Fraction
from typing import Optional, Tuple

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


D_BLOCK = 16  # Phobos's sumPairwise adds each block of 16 values as one fixed tree
EIGEN_HADD_LANES = 4  # Eigen's predux of four lanes: two horizontal adds
EXTENDED_BITS = 64  # the x87 extended format's significand, R's long double accumulator


def d_block16(r: Values, block: str = "tree") -> float:
    """Returns Phobos's sumPairwise16 over 16 values: a balanced tree, pairs of neighbours
    first ("tree", as written); as gcc's fast-math reassociation leaves it, the four balanced
    fours chained ((q0 + q1) + q2) + q3 ("c4"); as LLVM's leaves it, a running total ("seq")."""
    if block == "seq":
        return running(r[1:], r[0])
    level = list(r)
    while len(level) > (D_BLOCK // 4 if block == "c4" else 1):
        level = [level[2 * k] + level[2 * k + 1] for k in range(len(level) // 2)]
    return running(level[1:], level[0])


def d_pairwise(v: Values, block: str = "tree", stack_end: str = "seq") -> float:
    """Returns D's std.algorithm.sum of a sliceable range of doubles: 0.0 + sumPairwise, which
    pushes the sum of each block of 16 values (then each value left over) on a stack and after
    push k (counted within its kind, from 0) adds the top bsf(k + 1) times into the entry
    below it, as a binary counter carries; at the end the stack is added from the top down.
    `block` is the blocks' own shape (d_block16); `stack_end` the last loop's: "seq" as
    written, or vectorised in two lanes over the entries below the top, taken two at a time
    from the top down, with the top in lane 0 ("v2t", LLVM's vector loop) or added after the
    lanes ("v2a", gcc's); lanes added lane 0 + lane 1, an entry left over (an odd count,
    which this workload's 625 blocks do not give) added last."""
    stack = []

    def push(x: float, k: int) -> None:
        stack.append(x)
        for _ in range(((k + 1) & -(k + 1)).bit_length() - 1):
            top = stack.pop()
            stack[-1] = stack[-1] + top

    whole = len(v) // D_BLOCK
    for k in range(whole):
        push(d_block16(v[D_BLOCK * k : D_BLOCK * (k + 1)], block), k)
    for k, x in enumerate(v[D_BLOCK * whole :]):
        push(x, k)
    below = list(reversed(stack[:-1]))
    if stack_end == "seq":
        return 0.0 + running(below, stack[-1])
    lanes = [stack[-1] if stack_end == "v2t" else 0.0, 0.0]
    pairs = len(below) // 2 * 2
    for i in range(0, pairs, 2):
        lanes = [lanes[0] + below[i], lanes[1] + below[i + 1]]
    s = lanes[0] + lanes[1]
    if stack_end == "v2a":
        s = s + stack[-1]
    return 0.0 + running(below[pairs:], s)


def eigen_redux(v: Values, lanes: int, head: int, final: str = "hadd", head_vector: bool = False) -> float:
    """Returns Eigen's linear vectorised sum of a Map whose first aligned element is v[head]:
    packets of `lanes` from there into two packet accumulators (packets taken alternately),
    added lane by lane, one more packet if one is left; the lanes halved down to four, then
    added as predux's horizontal adds do, (l0 + l1) + (l2 + l3) ("hadd"), or halved down to
    one ("halved", as a fast-math build may rewrite it); then the head's values added in
    order (with head_vector, as gcc's fast-math vectorises that loop: its first four as one
    vector, halved, (h0 + h2) + (h1 + h3), added first), then the values after the last
    whole packet."""
    n = len(v)
    end = head + (n - head) // lanes * lanes
    end2 = head + (n - head) // (2 * lanes) * (2 * lanes)
    r0, r1 = list(v[head : head + lanes]), list(v[head + lanes : head + 2 * lanes])
    for i in range(head + 2 * lanes, end2, 2 * lanes):
        r0 = [a + b for a, b in zip(r0, v[i : i + lanes])]
        r1 = [a + b for a, b in zip(r1, v[i + lanes : i + 2 * lanes])]
    r0 = [a + b for a, b in zip(r0, r1)]
    if end > end2:
        r0 = [a + b for a, b in zip(r0, v[end2:end])]
    while len(r0) > (EIGEN_HADD_LANES if final == "hadd" else 1):
        half = len(r0) // 2
        r0 = [r0[k] + r0[k + half] for k in range(half)]
    if len(r0) == EIGEN_HADD_LANES:
        r0 = [(r0[0] + r0[1]) + (r0[2] + r0[3])]
    elif len(r0) == 2:
        r0 = [r0[0] + r0[1]]
    total = r0[0]
    h = v[:head]
    if head_vector and head >= EIGEN_HADD_LANES:
        total = total + ((h[0] + h[2]) + (h[1] + h[3]))
        h = h[EIGEN_HADD_LANES:]
    return running(v[end:], running(h, total))


def round_to_bits(x: Fraction, bits: int) -> Fraction:
    """Returns x rounded to `bits` significant bits, ties to even (no exponent limits: the
    workload's sums lie far inside the extended range)."""
    if x == 0:
        return x
    sign, a = (1, x) if x > 0 else (-1, -x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Fraction(2) ** e > a:
        e -= 1
    scale = Fraction(2) ** (bits - 1 - e)
    q, r = divmod(a * scale, 1)
    if r > Fraction(1, 2) or (r == Fraction(1, 2) and q % 2 == 1):
        q += 1
    return sign * q / scale


def extended_running(v: Values, bits: int = EXTENDED_BITS) -> float:
    """Returns one running total of the binary64 values kept with a `bits`-bit significand
    (R's sum: a long double accumulator), rounded once to binary64 at the end."""
    t = Fraction(0)
    for x in v:
        t = round_to_bits(t + Fraction(x), bits)
    return float(t)


TORCH_ILP = 4  # torch's row_sum: four vector accumulators side by side
TORCH_LEVELS = 4  # ... each with four cascade levels
TORCH_MIN_POWER = 4  # a level is flushed into the next every 2^4 rows at least


def torch_cascade(v: Values, lanes: int) -> float:
    """Returns torch.sum of a contiguous float64 tensor on the CPU (its cascade_sum): the values
    as vectors of `lanes`, read in rows of four vectors, vector k of a row added lane by lane
    into accumulator k of level 0; every 2^p rows (p = max(4, ⌈log2 rows⌉ / 4)) each level is
    added into the next and cleared, going up while the row count is a multiple of the next
    level's span; at the end the levels added into level 0 in order, the vectors left over
    into accumulator 0, the four accumulators chained, and from 0.0 the values after the last
    whole vector, then the lanes, each added in order."""
    vectors = len(v) // lanes
    rows = vectors // TORCH_ILP
    power = max(TORCH_MIN_POWER, (rows - 1).bit_length() // TORCH_LEVELS)
    step, mask = 1 << power, (1 << power) - 1
    zero = [0.0] * lanes
    acc = [[zero] * TORCH_ILP for _ in range(TORCH_LEVELS)]

    def add(a: Values, b: Values) -> list:
        return [x + y for x, y in zip(a, b)]

    def vector(m: int) -> Values:
        return v[m * lanes : (m + 1) * lanes]

    def add_row(row: int) -> None:
        acc[0] = [add(acc[0][k], vector(TORCH_ILP * row + k)) for k in range(TORCH_ILP)]

    i = 0
    while i + step <= rows:
        for _ in range(step):
            add_row(i)
            i += 1
        for j in range(1, TORCH_LEVELS):
            acc[j] = [add(acc[j][k], acc[j - 1][k]) for k in range(TORCH_ILP)]
            acc[j - 1] = [zero] * TORCH_ILP
            if i & (mask << (j * power)):
                break
    for row in range(i, rows):
        add_row(row)
    for j in range(1, TORCH_LEVELS):
        acc[0] = [add(acc[0][k], acc[j][k]) for k in range(TORCH_ILP)]
    partial = acc[0]
    for m in range(rows * TORCH_ILP, vectors):
        partial[0] = add(partial[0], vector(m))
    s = partial[0]
    for k in range(1, TORCH_ILP):
        s = add(s, partial[k])
    return running(s, running(v[vectors * lanes :]))
