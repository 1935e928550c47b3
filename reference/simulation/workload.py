"""The probe workload rebuilt in plain Python: the value table, a seed's order, the shuffled values.

Python floats are binary64 and every operation on them is one correctly rounded operation,
so the values here are bit for bit those of the C++ programs.
"""

from typing import List

N = 10000  # entries in the table
INITIAL_STATE = 0x92D68CA2  # generator state at start; also mixed into every seed
SEED_MULTIPLIER = 0x9E3779B1  # spreads a seed over 32 bits before mixing
DRAW_MODULUS = 2000001  # a reduced draw lies in 0 … 2000000
DRAW_OFFSET = 1000000  # centres numerators on zero
DIVISOR = 1000000.0  # division scaling
RECIPROCAL = float.fromhex("0x1.0c6f7a0b5ed8dp-20")  # binary64 nearest one millionth
MASK32 = 0xFFFFFFFF  # arithmetic modulo 2**32


def xorshift32(state: int) -> int:
    """Returns the xorshift (13, 17, 5) successor of a 32-bit state."""
    state ^= (state << 13) & MASK32
    state ^= state >> 17
    state ^= (state << 5) & MASK32
    return state


def numerators() -> List[int]:
    """Returns the N numerators (−1000000 … 1000000) drawn from the initial state."""
    state, out = INITIAL_STATE, []
    for _ in range(N):
        state = xorshift32(state)
        out.append(state % DRAW_MODULUS - DRAW_OFFSET)
    return out


_NUMERATORS = numerators()
_VALUES = {
    "div": [k / DIVISOR for k in _NUMERATORS],
    "rcp": [k * RECIPROCAL for k in _NUMERATORS],
}


def order(seed: int) -> List[int]:
    """Returns the visiting order for a 32-bit seed (Fisher–Yates from the top)."""
    state = ((seed & MASK32) * SEED_MULTIPLIER & MASK32) ^ INITIAL_STATE
    out = list(range(N))
    for n in range(N, 1, -1):
        state = xorshift32(state)
        j = state % n
        out[n - 1], out[j] = out[j], out[n - 1]
    return out


def shuffled(seed: int, scaling: str = "div") -> List[float]:
    """Returns the values (scaled by "div" or "rcp") in the seed's visiting order."""
    values = _VALUES[scaling]
    return [values[i] for i in order(seed)]


def line(total: float) -> str:
    """Returns the 16 lower-case hexadecimal digits of a binary64's bit pattern."""
    import struct

    return "%016x" % struct.unpack("<Q", struct.pack("<d", total))[0]
