"""Writes the golden headers of the C++ tests (tests/*_golden_lines.h) from the independent
simulation (reference/simulation), and compares them with the headers as committed.

usage: python3 -m shufadd_tools.golden write|check HEADER OUT [--committed FILE]
       (the repository's root on PYTHONPATH)

  write     writes OUT: the header HEADER (method_golden_lines.h, shape_golden_lines.h or
            team_golden_lines.h) with its simulated[] block computed again from the simulation;
            the rest of the header (its comments and the measured[] lines, which real
            programs printed) is kept from the committed header
  check     writes OUT so, then compares it with the committed header byte for byte, naming
            the first line that differs

--committed FILE reads the committed header from FILE instead of tests/HEADER.

Exit status 0 when written or equal, 1 when they differ or a file cannot be read, 2 for usage.
"""

import os
import sys
from typing import Callable, Dict, List, NamedTuple, Optional, Sequence

from reference.simulation import workload
from reference.simulation.registry import make
from shufadd_tools import ROOT
from shufadd_tools.usage import UsageParser

TESTS = os.path.join(ROOT, "tests")  # where the committed headers are
# The seeds explain runs, in its order (shufadd explain --print-seeds): every header's lines.
SEEDS = (92, 222, 22, 168, 160, 198, 167, 109, 170, 199, 0, 1, -1, 7, 42, -42, 12345, -5, 1000, -1000,
         65535, -65536, 296369474, 2147483647, -2147483648, 123456789, -987654321, 1000000007, -1234567890,
         2000000000, -31337, 777777777)
LINES_PER_ROW = 3  # entries {evaluation, seed, bits} on one line of a line[] block
BITS_PER_ROW = 6  # bit patterns on one line of a team row
INDENT = "    "  # one level of the headers' indentation
BITS_INDENT = "      "  # a team row's continuation lines


class Entry(NamedTuple):
    """One evaluation of a simulated block: its name in the header, the simulation's name for
    it, and whether a comment line naming the simulation's command stands above it."""
    evaluation: str
    shape: str
    commented: bool


def method_entries() -> List[Entry]:
    """Returns the library methods and clang's a121, as method_golden_lines.h lists them."""
    names = ["div-exact", "rcp-exact", "div-kahan", "rcp-kahan", "div-np8192", "rcp-np8192",
             "div-a121-v4", "rcp-a121-v4"]
    return [Entry(n, n.replace("-np8192", "-np-buf8192"), False) for n in names]


def shape_entries() -> List[Entry]:
    """Returns the shapes of shape_golden_lines.h; the simulation names a parallel stream by
    its parallelism (fj7, fj31), the family by its split (fj5, fj17)."""
    shapes = ["rcp-g121-v8-tx", "rcp-g121-v4x4-tx", "div-g121-v1x3-tx", "div-v8x4-lc", "rcp-v4x3-lc",
              "div-g4p-h4", "rcp-g4p-h3", "div-kahan-fj1", "div-kahan-fj3", "div-kahan-fj7",
              "rcp-kahan-fj31", "div-kahan-fj63", "div-pw16x1c1024", "rcp-pw256x8", "div-pw64x2c2048",
              "div-pw128x8c2048", "rcp-pw32x4c8192", "div-pw128x4", "div-pw128x8", "rcp-pw128x8"]
    family = {"-fj7": "-fj5", "-fj31": "-fj17"}  # the simulation's parallelism → the family's split
    return [Entry(next((s.replace(k, v) for k, v in family.items() if s.endswith(k)), s), s, True)
            for s in shapes]


def team_entries() -> List[Entry]:
    """Returns the OpenMP teams of team_golden_lines.h: the simulation's joins chain and hyper1
    are c and h there, and its tail he (gcc's half-width epilogue) is the family's tw."""
    entries = []
    for scaling in ("div", "rcp"):
        for join, bodies, teams in (("chain", ("seq", "v2", "v4", "v8"), (2, 3, 4, 8)), ("hyper1", ("seq",), (4, 8))):
            for t in teams:
                for body in bodies:
                    shape = f"{scaling}-omp{t}-{join}-{body}"
                    entries.append(Entry(shape.replace("-chain-", "-c-").replace("-hyper1-", "-h-"), shape, False))
    for shape in ("rcp-omp3-chain-v8-he", "rcp-omp4-chain-v8-he", "div-omp3-chain-v4-he", "rcp-omp8-chain-v4-he"):
        entries.append(Entry(shape.replace("-chain-", "-c-").replace("-he", "-tw"), shape, True))
    return entries


def simulated_bits(shape: str) -> List[str]:
    """Returns the shape's line (16 hexadecimal digits) for every seed; raises ValueError if
    the shape is not deterministic (more than one line for a seed)."""
    scaling, total = make(shape)
    out = []
    for seed in SEEDS:
        result = total(workload.shuffled(seed, scaling))
        if isinstance(result, set):
            raise ValueError(f"{shape} gives more than one line for seed {seed}")
        out.append(workload.line(result))
    return out


def seed_text(seed: int) -> str:
    """Returns a seed as C++ writes it: the least 32-bit integer as -2147483647 - 1."""
    return "-2147483647 - 1" if seed == -2 ** 31 else str(seed)


def line_block(entries: Sequence[Entry]) -> List[str]:
    """Returns the body lines of a line[] block: each evaluation's seeds three to a line."""
    out = []
    for entry in entries:
        if entry.commented:
            out.append(f"{INDENT}// reference/simulate lines {entry.shape}")
        cells = [f'{{"{entry.evaluation}", {seed_text(s)}, 0x{b}}}' for s, b in zip(SEEDS, simulated_bits(entry.shape))]
        out += [INDENT + ", ".join(cells[i:i + LINES_PER_ROW]) + "," for i in range(0, len(cells), LINES_PER_ROW)]
    return out


def row_block(entries: Sequence[Entry]) -> List[str]:
    """Returns the body lines of a team's row[] block: each evaluation's 32 lines six to a line."""
    out = []
    for entry in entries:
        if entry.commented:
            out.append(f"{INDENT}// reference/simulate lines {entry.shape}")
        bits = [f"0x{b}" for b in simulated_bits(entry.shape)]
        chunks = [", ".join(bits[i:i + BITS_PER_ROW]) for i in range(0, len(bits), BITS_PER_ROW)]
        text = f'{INDENT}{{"{entry.evaluation}", {{' + (",\n" + BITS_INDENT).join(chunks) + "}},"
        out += text.split("\n")
    return out


# Header → the function writing its simulated block's body.
HEADERS: Dict[str, Callable[[], List[str]]] = {
    "method_golden_lines.h": lambda: line_block(method_entries()),
    "shape_golden_lines.h": lambda: line_block(shape_entries()),
    "team_golden_lines.h": lambda: row_block(team_entries()),
}
BLOCK_OPENINGS = ("constexpr line simulated[] = {", "constexpr row simulated[] = {")  # a simulated block's first line
BLOCK_CLOSING = "};"  # its last line


def regenerated(committed: List[str], body: List[str]) -> List[str]:
    """Returns the committed header's lines with its simulated block's body replaced by body;
    raises ValueError if the header has no such block."""
    start = next((i for i, text in enumerate(committed) if text in BLOCK_OPENINGS), None)
    if start is None:
        raise ValueError("no simulated[] block")
    end = committed.index(BLOCK_CLOSING, start)
    return committed[:start + 1] + body + committed[end:]


def first_difference(expected: List[str], actual: List[str]) -> Optional[int]:
    """Returns the 1-based number of the first line where the two differ, None if equal."""
    for number, (a, b) in enumerate(zip(expected, actual), 1):
        if a != b:
            return number
    return None if len(expected) == len(actual) else min(len(expected), len(actual)) + 1


def read_lines(path: str) -> List[str]:
    """Returns a text file's lines, without their line ends."""
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")


def write(header: str, committed: str, out: str) -> int:
    """Writes to out the header regenerated from the simulation, the rest of it taken from the
    committed file; returns 0."""
    lines = regenerated(read_lines(committed), HEADERS[header]())
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return 0


def line_or_end(lines: List[str], number: int) -> str:
    """Returns line `number` (1-based) quoted, or "the end of the file" past the last."""
    return repr(lines[number - 1]) if number <= len(lines) else "the end of the file"


def compare(committed: str, out: str) -> int:
    """Returns 0 if out is the committed file byte for byte, else 1, naming the first line."""
    expected, written = read_lines(committed), read_lines(out)
    number = first_difference(expected, written)
    if number is None:
        print(f"golden: {out} is {committed}, byte for byte")
        return 0
    sys.stderr.write(f"golden: {out} differs from {committed} at line {number}: committed "
                     f"{line_or_end(expected, number)}, regenerated {line_or_end(written, number)}\n")
    return 1


def check(header: str, committed: str, out: str) -> int:
    """Writes the regenerated header to out and compares it; returns 0 if equal, else 1."""
    write(header, committed, out)
    return compare(committed, out)


def main(argv: Sequence[str]) -> int:
    """Runs write or check; returns the exit status."""
    p = UsageParser(prog="golden", description=__doc__.split("\n\n")[0])
    p.add_argument("command", choices=("write", "check"))
    p.add_argument("header", choices=sorted(HEADERS))
    p.add_argument("out")
    p.add_argument("--committed", metavar="FILE", help="the header as committed (default: tests/HEADER)")
    args = p.parse_args(argv)
    committed = args.committed or os.path.join(TESTS, args.header)
    try:
        return (write if args.command == "write" else check)(args.header, committed, args.out)
    except (OSError, ValueError) as error:
        sys.stderr.write(f"golden: {committed}: {error}\n")
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
