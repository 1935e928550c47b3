"""The probe workload for the Python ports: the shuffled values and the report line."""

import argparse
import struct
import sys
from typing import List, NoReturn

N = 10000  # entries in the table
INITIAL_STATE = 0x92D68CA2  # generator state at start; also mixed into every seed
SEED_MULTIPLIER = 0x9E3779B1  # spreads a seed over 32 bits before mixing
DRAW_MODULUS = 2000001  # a reduced draw lies in 0 … 2000000
DRAW_OFFSET = 1000000  # centres numerators on zero
DIVISOR = 1000000.0  # division scaling
MASK32 = 0xFFFFFFFF  # arithmetic modulo 2**32


def xorshift32(state: int) -> int:
    """Returns the xorshift (13, 17, 5) successor of a 32-bit state."""
    state ^= (state << 13) & MASK32
    state ^= state >> 17
    state ^= (state << 5) & MASK32
    return state


def shuffled_values(seed: int) -> List[float]:
    """Returns the values in the seed's visiting order, as a list of floats."""
    state, values = INITIAL_STATE, []
    for _ in range(N):
        state = xorshift32(state)
        values.append((state % DRAW_MODULUS - DRAW_OFFSET) / DIVISOR)
    order = list(range(N))
    state = ((seed & MASK32) * SEED_MULTIPLIER & MASK32) ^ INITIAL_STATE
    for m in range(N, 1, -1):
        state = xorshift32(state)
        j = state % m
        order[m - 1], order[j] = order[j], order[m - 1]
    return [values[i] for i in order]


class UsageParser(argparse.ArgumentParser):
    """An argument parser whose complaint is the port's one usage line, status 2."""

    def error(self, message: str) -> NoReturn:
        sys.stderr.write("usage: port SEED\n")
        sys.exit(2)


def seed_argument() -> int:
    """Returns the seed in the first argument (0 when it is no integer; later arguments are
    ignored); exits 2 with a usage line when missing."""
    parser = UsageParser(prog="port", add_help=False)
    parser.add_argument("seed")
    parser.add_argument("ignored", nargs=argparse.REMAINDER)
    text = parser.parse_args().seed
    try:
        return int(text.strip())
    except ValueError:
        return 0


def print_line(total: float) -> None:
    """Prints the total's bit pattern as 16 lower-case hexadecimal digits."""
    print("%016x" % struct.unpack("<Q", struct.pack("<d", total))[0])
