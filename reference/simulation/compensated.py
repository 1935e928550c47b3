"""Compensated and correctly rounded sums, the requests that tell them apart, and which of them a
routine's answers match: the independent model of how reveal names a sum that is no binary64 tree.

usage: python3 -m reference.simulation.compensated write|check HEADER
       (the repository's root on PYTHONPATH)

  write     writes HEADER (tests/compensated_golden.h): the words each test routine must be
            named with, as this model classifies its simulated answers
  check     compares HEADER with what write would write, naming the first line that differs

Every algorithm is written out from its published definition, one rounded binary64 operation
at a time in Python floats; the exact sum goes through fractions. Nothing here runs the
project's own code.
"""

import struct
import sys
from fractions import Fraction
from typing import Callable, List, NamedTuple, Sequence, Set, Tuple

Values = List[float]

MASK64 = (1 << 64) - 1  # SplitMix64 works modulo 2^64
GOLDEN_GAMMA = 0x9E3779B97F4A7C15  # SplitMix64's increment
MIX1, MIX2 = 0xBF58476D1CE4E5B9, 0x94D049BB133111EB  # SplitMix64's multipliers
RANDOM_EXPONENT_SPAN = 30  # random values: ±2^e × (1 + fraction), |e| <= this
FRACTION_BITS = 52
EXPONENT_BIAS = 1023
RANDOM_REQUESTS = 4  # requests of random values of mixed sign and magnitude
CANCELLING_REQUESTS = 2  # requests of values that nearly cancel
CANCELLING_STEP = 16  # every so many of the negated half is a small random value instead
SMALL_EXPONENT_SHIFT = 40  # ... this many binary orders smaller
SEED = 0x636F6D70656E73  # the first random request's state ("compens"); the next ones count up from it
LINE_WIDTH = 120  # the C++ code's width, beyond which the header's rows are wrapped
SCALED_PROOF = 2.0 ** 40  # the third proof's values are the first's times this
HUGE = 2.0 ** 332  # a pair of values that cancel, beside which a one is lost


def splitmix64(state: int) -> Tuple[int, int]:
    """Returns SplitMix64's next state and output."""
    state = (state + GOLDEN_GAMMA) & MASK64
    z = state
    z = ((z ^ (z >> 30)) * MIX1) & MASK64
    z = ((z ^ (z >> 27)) * MIX2) & MASK64
    return state, z ^ (z >> 31)


def from_bits(bits: int) -> float:
    """Returns the binary64 number of a bit pattern."""
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def bits_of(x: float) -> int:
    """Returns the bit pattern of a binary64 number."""
    return struct.unpack("<Q", struct.pack("<d", x))[0]


class Draws:
    """A stream of SplitMix64 outputs from a state."""

    def __init__(self, state: int):
        self.state = state

    def next(self) -> int:
        self.state, out = splitmix64(self.state)
        return out

    def value(self, shift: int = 0) -> float:
        """Returns ±2^e × (1 + fraction): sign, exponent and fraction drawn in that order, e from
        −span − shift to span − shift."""
        sign = self.next() & 1
        e = self.next() % (2 * RANDOM_EXPONENT_SPAN + 1) - RANDOM_EXPONENT_SPAN - shift
        fraction = self.next() & ((1 << FRACTION_BITS) - 1)
        return from_bits(sign << 63 | (e + EXPONENT_BIAS) << FRACTION_BITS | fraction)


# The algorithms, each over values in the order it adds them.

def kahan(v: Sequence[float]) -> float:
    """Kahan's sum: from s = c = 0, y = x − c; t = s + y; c = (t − s) − y; s = t; the result s."""
    s = c = 0.0
    for x in v:
        y = x - c
        t = s + y
        c = (t - s) - y
        s = t
    return s


def neumaier(v: Sequence[float]) -> float:
    """Neumaier's sum (Kahan–Babuška): from s = c = 0, t = s + x; c += (s − t) + x when
    |s| >= |x|, else (x − t) + s; s = t; the result s + c."""
    s = c = 0.0
    for x in v:
        t = s + x
        c += (s - t) + x if abs(s) >= abs(x) else (x - t) + s
        s = t
    return s + c


def two_sum(a: float, b: float) -> Tuple[float, float]:
    """Knuth's TwoSum: s = a + b and the error e with s + e = a + b exactly."""
    s = a + b
    t = s - a
    return s, (a - (s - t)) + (b - t)


def sum2(v: Sequence[float]) -> float:
    """The cascade of TwoSum's errors (Ogita, Rump and Oishi's Sum2, Octave's sum 'extra'): from
    s = e = 0, (s, d) = TwoSum(s, x); e += d; the result s + e."""
    s = e = 0.0
    for x in v:
        s, d = two_sum(s, x)
        e += d
    return s + e


def pairwise_compensated(v: Sequence[float]) -> float:
    """Pairwise with compensation: a range of one value is (x, 0); a longer one is split after
    its first ⌊m / 2⌋ values, and its halves' (s1, e1), (s2, e2) make (s, d) = TwoSum(s1, s2),
    e = (e1 + e2) + d; the result s + e of the whole range."""
    def reduce(lo: int, hi: int) -> Tuple[float, float]:
        if hi - lo == 1:
            return v[lo], 0.0
        mid = lo + (hi - lo) // 2
        s1, e1 = reduce(lo, mid)
        s2, e2 = reduce(mid, hi)
        s, d = two_sum(s1, s2)
        return s, (e1 + e2) + d
    s, e = reduce(0, len(v))
    return s + e


def exact(v: Sequence[float]) -> float:
    """The exact sum rounded once to the nearest binary64, ties to even."""
    return float(sum((Fraction(x) for x in v), Fraction(0)))


def plain(v: Sequence[float]) -> float:
    """One running binary64 total from 0.0."""
    s = 0.0
    for x in v:
        s += x
    return s


# The orders, each giving the values in the order they are added.

def index_order(v: Sequence[float]) -> Values:
    return list(v)


def reverse_order(v: Sequence[float]) -> Values:
    return list(reversed(v))


def largest_first(v: Sequence[float]) -> Values:
    """The values by magnitude, largest first, equal ones in index order."""
    return sorted(v, key=abs, reverse=True)


def smallest_first(v: Sequence[float]) -> Values:
    """The values by magnitude, smallest first, equal ones in index order."""
    return sorted(v, key=abs)


class Candidate(NamedTuple):
    """An algorithm in an order, as reveal names it."""
    key: str  # the test routines' name for it
    algorithm: str
    order: str  # empty when the order makes no difference
    sum: Callable[[Sequence[float]], float]
    arrange: Callable[[Sequence[float]], Values]


ALGORITHMS = (("kahan", "Kahan's sum", kahan), ("neumaier", "Neumaier's sum", neumaier),
              ("pairwise", "pairwise with compensation", pairwise_compensated))
COMPENSATED = [Candidate(f"{key}-{o}", name, words, f, arrange)
               for key, name, f in ALGORITHMS
               for o, words, arrange in (("index", "in index order", index_order),
                                         ("reverse", "in reverse order", reverse_order))]
COMPENSATED.append(Candidate("exact", "correctly rounded (the exact sum rounded once)", "", exact, index_order))
VALUE_DEPENDENT = [
    Candidate("largest-first", "the values sorted by magnitude, largest first, then added in order", "", plain,
              largest_first),
    Candidate("smallest-first", "the values sorted by magnitude, smallest first, then added in order", "", plain,
              smallest_first),
]
# Routines the tests run that are no candidate of their own: Sum2, the cascade of TwoSum's errors,
# adds each addition's exact error as Neumaier's sum does, so its totals are Neumaier's.
OTHERS = [Candidate("sum2-index", "", "", sum2, index_order), Candidate("sum2-reverse", "", "", sum2, reverse_order)]


def answer(c: Candidate, v: Sequence[float]) -> float:
    """Returns c's total of v."""
    return c.sum(c.arrange(v))


# The requests.

class Request(NamedTuple):
    label: str
    values: Values
    proof: bool  # every binary64 tree gives the same total, which the exact sum's rounding is not
    ordinary: bool = False  # random or cancelling values


# The proof's values: 1 + (1 + 2^-52) is a tie that goes down to 2, and 3 × 2^-55 is below half
# a unit of either; so every pair rounds down and every tree gives 2, while the exact sum,
# 2 + 1.375 × 2^-52, rounds up to 2 + 2^-51.
PROOF = (1.0, 1.0 + 2.0 ** -52, 3 * 2.0 ** -55)
# Kahan's compensation is lost when a value is larger than the running sum: 1, then 2^332 and
# −2^332 (which cancel) leave 0 in index order, 1 in reverse order; Neumaier's keeps the one.
LOST_ONE = (1.0, HUGE, -HUGE)
# Neumaier's (and Sum2's) sum of the errors rounds before it is added: of 2^53, 1, 2^-53 every
# error sum is 1 + 2^-53, a tie that goes down to 1, and 2^53 + 1 a tie down to 2^53, while the
# exact sum rounds up to 2^53 + 2.
ERRORS_ROUNDED = (2.0 ** 53, 1.0, 2.0 ** -53)


def placed(n: int, values: Sequence[float], at: Sequence[int]) -> Values:
    """Returns n values, values[k] at index at[k], zeros elsewhere (which every tree adds exactly)."""
    v = [0.0] * n
    for x, i in zip(values, at):
        v[i] = x
    return v


def random_values(n: int, draws: Draws) -> Values:
    return [draws.value() for _ in range(n)]


def cancelling_values(n: int, draws: Draws) -> Values:
    """Random values whose second half negates the first, every CANCELLING_STEP-th replaced by a
    small random value: their sum is small beside the values."""
    v = random_values(n, draws)
    half = n // 2
    for i in range(half):
        v[half + i] = draws.value(SMALL_EXPONENT_SHIFT) if i % CANCELLING_STEP == 0 else -v[i]
    return v


def positions(n: int, where: str, k: int) -> List[int]:
    """Returns the indices of k values placed so: "first", "last", "spread" (0, n / 2, n − 1),
    "middle" (m / 2 − 1, m / 2, m / 2 + 1 for the first odd m of n, n / 2, n / 4, …: where
    pairwise halving in index and in reverse order first split differently) or "ends" (0, 1,
    n − 2, n − 1)."""
    m = n  # "middle": around the first split of a range of odd length m, found through the first halves
    while m % 2 == 0 and m > 2:
        m //= 2
    return {"first": list(range(k)), "last": list(range(n - k, n)), "spread": [0, n // 2, n - 1],
            "middle": [m // 2 - 1, m // 2, m // 2 + 1], "ends": [0, 1, n - 2, n - 1]}[where]


WHERE_WORDS = {"first": "as the first values", "last": "as the last values",
               "spread": "at the first, middle and last index", "middle": "around the first uneven halving",
               "ends": "at both ends"}


def h(text: str) -> float:
    return float.fromhex(text)


# The targeted requests: (what, values, where, proof). The first three are proofs (PROOF,
# mirrored for the reverse order, in which Kahan's sum keeps its compensation only when the
# largest comes first). LOST_ONE and ERRORS_ROUNDED are derived above; the last four were found
# by searching this model over three or four values at ties, each chosen for the pairs of
# candidates it separates: the signs and sizes of the errors that Neumaier's running sum, the
# pairwise joins and Kahan's corrected values leave differ there.
TARGETED = (
    ("1, 1 + 2^-52 and 3 × 2^-55", PROOF, "first", True),
    ("-3 × 2^-55, -(1 + 2^-52) and -1", tuple(-x for x in reversed(PROOF)), "last", True),
    ("1, 1 + 2^-52 and 3 × 2^-55, times 2^40", tuple(x * SCALED_PROOF for x in PROOF), "spread", True),
    ("1, 2^332 and -2^332", LOST_ONE, "first", False),
    ("1, 2^332 and -2^332", LOST_ONE, "last", False),
    ("2^53, 1 and 2^-53", ERRORS_ROUNDED, "first", False),
    ("2^53, 1 and 2^-53", ERRORS_ROUNDED, "spread", False),
    ("-1.75 × 2^54, -(2 + 2^-51) and 2^-52", (h("-0x1.cp+54"), h("-0x1.0000000000001p+1"), h("0x1p-52")), "first",
     False),
    ("-1.5 × 2^-51, -1.75 × 2^53, -7 and 1.75 × 2^-51",
     (h("-0x1.8p-51"), h("-0x1.cp+53"), h("-0x1.cp+2"), h("0x1.cp-51")), "ends", False),
    ("-(2^-53 + 2^-105), 1 + 2^-52 and -1.25 × 2^53",
     (h("-0x1.0000000000001p-53"), h("0x1.0000000000001p+0"), h("-0x1.4p+53")), "middle", False),
    ("2^-53, 2, 2^-105 + 2^-157 and -(2 + 2^-51)",
     (h("0x1p-53"), h("0x1p+1"), h("0x1.0000000000001p-105"), h("-0x1.0000000000001p+1")), "first", False),
)


def requests(n: int) -> List[Request]:
    """Returns the requests that tell the candidates apart at n >= 3 values, in the order they are
    asked: the targeted ones whose values fit at distinct indices, then the random ones."""
    r = []
    for label, values, where, proof in TARGETED:
        at = positions(n, where, len(values))
        if len(set(at)) == len(at) and 0 <= min(at) and max(at) < n:
            r.append(Request(f"{label} {WHERE_WORDS[where]}", placed(n, values, at), proof))
    # Each random request draws from its own stream: SEED + its place among them.
    r += [Request(f"random values {k}", random_values(n, Draws(SEED + k)), False, True)
          for k in range(RANDOM_REQUESTS)]
    r += [Request(f"cancelling values {k}", cancelling_values(n, Draws(SEED + RANDOM_REQUESTS + k)), False, True)
          for k in range(CANCELLING_REQUESTS)]
    return r


def tree_totals(values: Sequence[float]) -> Set[float]:
    """Returns every total a binary64 tree gives of the nonzero values (zeros change no sum)."""
    def totals(vs: Tuple[float, ...]) -> Set[float]:
        if len(vs) == 1:
            return {vs[0]}
        out: Set[float] = set()
        for i in range(len(vs)):
            for j in range(i + 1, len(vs)):
                rest = tuple(vs[k] for k in range(len(vs)) if k not in (i, j))
                out |= totals(rest + (vs[i] + vs[j],))
        return out
    return totals(tuple(x for x in values if x != 0.0))


class Naming(NamedTuple):
    reason: str  # "compensated" or "value-dependent"
    names: List[str]  # the candidates matched, "algorithm, order"; empty when none


def classify(answers: Sequence[float], n: int) -> Naming:
    """Returns how the answers to requests(n) name the routine: compensated when a proof is
    answered with the exact sum's rounding, which no tree gives, by the candidates whose totals
    are the answers (with none, only if no ordinary request is summed worse than by plain sums
    in index and reverse order); contradicting when a proof is answered with a total neither a
    tree nor the exact sum gives, or ordinary values worse; otherwise value-dependent, by the
    orders chosen by the values whose plain sums are the answers."""
    rs = requests(n)
    proofs = [(bits_of(a), bits_of(exact(r.values)), {bits_of(t) for t in tree_totals(r.values)})
              for a, r in zip(answers, rs) if r.proof]
    proved = any(a == e and a not in trees for a, e, trees in proofs)
    neither = any(a != e and a not in trees for a, e, trees in proofs)
    if not proved and neither:
        return Naming("contradicting", [])
    pool = COMPENSATED if proved else VALUE_DEPENDENT
    names = [c.algorithm + (f", {c.order}" if c.order else "") for c in pool
             if all(bits_of(answer(c, r.values)) == bits_of(a) for a, r in zip(answers, rs))]
    if proved and not names and any(less_accurate(a, r.values) for a, r in zip(answers, rs) if r.ordinary):
        return Naming("contradicting", [])
    return Naming("compensated" if proved else "value-dependent", names)


def ordinal(x: float) -> int:
    """Returns x's place on a line of all binary64 values in order (−0 and +0 at 0)."""
    magnitude = bits_of(x) & ~(1 << 63)
    return -magnitude if bits_of(x) >> 63 else magnitude


def less_accurate(total: float, values: Sequence[float]) -> bool:
    """Returns whether total is further from the exact sum's rounding than the plain sums of
    values in index and in reverse order both are (or not finite)."""
    if total != total or total in (float("inf"), float("-inf")):
        return True
    e = ordinal(exact(values))
    return abs(ordinal(total) - e) > min(abs(ordinal(plain(values)) - e), abs(ordinal(plain(values[::-1])) - e))


# The test table: routines by key, each at these numbers of values.
TEST_SIZES = (3, 4, 5, 8, 9, 17, 100, 1000)
REQUEST_SIZES = (5, 12)  # sizes whose requests' values are written out
BITS_PER_LINE = 5  # bit patterns on one line of the header
TEST_ROUTINES = [c.key for c in COMPENSATED + OTHERS + VALUE_DEPENDENT]


def header() -> str:
    """Returns tests/compensated_golden.h."""
    by_key = {c.key: c for c in COMPENSATED + OTHERS + VALUE_DEPENDENT}
    lines = ["// Written by python3 -m reference.simulation.compensated write tests/compensated_golden.h",
             "// (the independent model of compensated sums); checked by the test Golden.CompensatedNames.",
             "// How the targeted requests name each test routine at each number of values: compensated",
             "// (a proof answered with the exact sum's rounding) or value-dependent, and the candidates",
             "// whose totals are its answers on every request, joined by \" or \".",
             "#pragma once", "", "namespace shufadd::golden {", "",
             "struct compensated_name {", "    const char* routine;", "    int n;", "    const char* reason;",
             "    const char* names;", "};", "", "inline constexpr compensated_name compensated_names[] = {"]
    for key in TEST_ROUTINES:
        for n in TEST_SIZES:
            c = by_key[key]
            naming = classify([answer(c, r.values) for r in requests(n)], n)
            words = " or ".join(naming.names)
            row = f'    {{"{key}", {n}, "{naming.reason}", "{words}"}},'
            if len(row) > LINE_WIDTH:  # wrapped as clang-format wraps it
                row = f'    {{"{key}", {n}, "{naming.reason}",\n     "{words}"}},'
            lines.append(row)
    lines += ["};", ""]
    for n in REQUEST_SIZES:
        lines += [f"// The values of every request at {n} values, in the order asked.",
                  f"inline constexpr unsigned long long compensation_requests_{n}[] = {{"]
        bits = [f"0x{bits_of(x):016x}" for r in requests(n) for x in r.values]
        lines += ["    " + ", ".join(bits[i : i + BITS_PER_LINE]) + "," for i in range(0, len(bits), BITS_PER_LINE)]
        lines += ["};", ""]
    lines += ["}  // namespace shufadd::golden", ""]
    return "\n".join(lines)


def main(argv: List[str]) -> int:
    if len(argv) != 2 or argv[0] not in ("write", "check"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    text = header()
    if argv[0] == "write":
        with open(argv[1], "w", encoding="utf-8") as out:
            out.write(text)
        return 0
    try:
        with open(argv[1], encoding="utf-8") as committed:
            old = committed.read()
    except OSError as e:
        print(f"compensated check: {argv[1]}: {e.strerror}", file=sys.stderr)
        return 1
    for number, (a, b) in enumerate(zip(old.split("\n"), text.split("\n")), 1):
        if a != b:
            print(f"compensated check: {argv[1]} differs at line {number}: committed {a!r}, simulated {b!r}",
                  file=sys.stderr)
            return 1
    if old != text:
        print(f"compensated check: {argv[1]} differs in its length", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
