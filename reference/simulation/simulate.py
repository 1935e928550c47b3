"""Independent simulations of the summation shapes that users' builds perform.

usage:
  reference/simulate list                   the named shapes
  reference/simulate lines SHAPE SEED...    a shape's report line for each seed
  reference/simulate match [--results FILE] [--out FILE] [--only TEXT]
                                            which shapes reproduce each surveyed row
  reference/simulate reproduces [--results FILE] [ROW=SHAPE...]
                                            whether each shape reproduces every line its
                                            row recorded (default: the rows the family
                                            cannot explain yet, READ_SHAPES)
  reference/simulate ulps [--seeds N] SHAPE...
                                            mean and max distance, in units in the last
                                            place, from the correctly rounded sum

Every shape adds binary64 values one rounded addition at a time in Python floats; nothing
here runs the ports or the project's own code.
"""

import argparse
import json
import os
import re
import struct
import sys
from typing import Any, Dict, Iterable, List, NoReturn, Set, Tuple

from reference.simulation import workload
from reference.simulation.library import correctly_rounded
from reference.simulation.registry import BASE_SHAPES, OMP_JOINS, make
from reference.simulation.shapes import Shape

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # the repository
DEFAULT_RESULTS = os.path.join(ROOT, "ports", "survey-lines.json")  # the survey's recorded lines
DEFAULT_MATCHES = os.path.join(ROOT, "build", "ports", "simulated.json")  # where match writes its findings
DEFAULT_ULP_SEEDS = 200  # seeds 1 … N for the distance figures
SIGN_BIT = 1 << 63  # the sign bit of a binary64 bit pattern
# The surveyed rows the family has no member for, and the shape each was read as (from the
# library's source and the build's assembly); `reproduces` holds the simulation to their lines.
READ_SHAPES = {
    "d-algorithm_sum-gdc-O2": "div-dpw16",  # Phobos's sumPairwise, as written
    "d-algorithm_sum-ldc2-O3-native": "div-dpw16",
    "d-algorithm_sum-gdc-Ofast": "rcp-dpw16-c4-v2a",  # gcc: blocks' fours chained, last loop in 2 lanes
    "d-algorithm_sum-ldc2-O3-fast-math": "rcp-dpw16-seq-v2t",  # LLVM: blocks in order, top in lane 0
    "d-algorithm_sum-ldc2-O3-fast-math-native": "rcp-dpw16-seq",
    "cxx-eigen_sum-gxx-O2-native": "div-eigen-v8-h6",  # AVX-512 packets from the 7th value
    "cxx-eigen_sum-clangxx-Ofast-native": "rcp-eigen-v8-h6",
    "cxx-eigen_sum-gxx-Ofast-native": "rcp-eigen-v8-h6-hv",  # gcc vectorises the head's loop too
    "cxx-eigen_sum-gxx-Ofast-avx2": "rcp-eigen-v4-h2-lh",  # AVX2 packets from the 3rd value
    "python-torch_sum-python3-default": "div-torch-v4",  # cascade_sum, AVX2 kernels
    "r-sum-Rscript-default": "div-ld",  # explained, but by another cause's member
    "ruby-array_sum-ruby-default": "div-neumaier",
    "octave-sum_extra-octave-default": "div-sum2",
}
# A surveyed row as ports/survey-lines.json records it.
Record = Dict[str, Any]
# The lines each (shape, seed) gives, computed once.
Cache = Dict[Tuple[str, int], Set[str]]


_SHAPES = {}


def shape(name: str) -> Tuple[str, Shape]:
    """Returns make(name), made once per name."""
    if name not in _SHAPES:
        _SHAPES[name] = make(name)
    return _SHAPES[name]


def candidates(rid: str, record: Record, rows: Dict[str, Record], found: Dict[str, List[str]]) -> List[str]:
    """Returns the shapes to try on a row: the base shapes, and for an OpenMP team of T
    threads every join over the one-thread row's shape (as explain or match named it)."""
    names = list(BASE_SHAPES)
    t = record.get("threads")
    if record["program"] != "omp_parallel" or not t or t == 1:
        return names
    single = rows.get(re.sub(r"-t\d+$", "-t1", rid), {})
    inners = set(single.get("models", [])) | set(found.get(re.sub(r"-t\d+$", "-t1", rid), []))
    inners |= {m + "-he" for m in inners if re.fullmatch(r"(div|rcp)-v\d+", m)}
    for inner in sorted(inners | {"strict"}):
        scaling, body = ("div", "seq") if inner == "strict" else inner.split("-", 1)
        for join in OMP_JOINS:
            name = f"{scaling}-omp{t}-{join}-{body}"
            try:
                shape(name)
            except ValueError:
                continue
            names.append(name)
    return names


def outcomes(name: str, seed: int, cache: Cache) -> Set[str]:
    """Returns the set of lines shape `name` can print for seed (one line if deterministic)."""
    key = (name, seed)
    if key not in cache:
        scaling, fn = shape(name)
        result = fn(workload.shuffled(seed, scaling))
        cache[key] = {workload.line(x) for x in result} if isinstance(result, set) else {workload.line(result)}
    return cache[key]


def reproduces(name: str, record: Record, cache: Cache) -> bool:
    """Returns whether shape `name` accounts for every line the row printed: the same line
    on every seed for a deterministic shape, every observed line among its outcomes else."""
    observed = record.get("distinct_lines") or {s: [l] for s, l in record["lines"].items()}
    return all(set(lines) <= outcomes(name, int(s), cache) for s, lines in observed.items())


def match(args: argparse.Namespace) -> int:
    """Writes, for every surveyed row with lines, the shapes that reproduce it."""
    with open(args.results) as f:
        rows = json.load(f)["rows"]
    cache, found = {}, {}
    # One-thread rows first, so that a team's row can build on its one-thread shape.
    for rid, record in sorted(rows.items(), key=lambda kv: (kv[1].get("threads") or 0, kv[0])):
        if "lines" not in record or (args.only and args.only not in rid):
            continue
        found[rid] = [n for n in candidates(rid, record, rows, found) if reproduces(n, record, cache)]
        print(f"{rid}: {record['verdict']} {' '.join(record.get('models', []))}"
              f"{' (varies)' if record.get('varies') else ''} -> {' '.join(found[rid]) or '-'}")
    with open(args.out, "w") as f:
        json.dump(found, f, indent=1, sort_keys=True)
        f.write("\n")
    return 0


def check_reproduces(args: argparse.Namespace) -> int:
    """Prints whether each shape reproduces every line its row recorded; returns 1 naming the
    first seed of a row it does not, 0 when all do."""
    with open(args.results) as f:
        rows = json.load(f)["rows"]
    pairs = dict(p.split("=", 1) for p in args.pairs) if args.pairs else READ_SHAPES
    cache, failed = {}, 0
    for rid, name in pairs.items():
        if rid not in rows or "lines" not in rows[rid]:
            print(f"reference/simulate: no recorded lines for row {rid}", file=sys.stderr)
            return 1
        record = rows[rid]
        observed = record.get("distinct_lines") or {s: [line] for s, line in record["lines"].items()}
        miss = next((s for s, lines in observed.items() if not set(lines) <= outcomes(name, int(s), cache)), None)
        if miss is None:
            print(f"{rid}: {name} reproduces all {len(observed)} seeds")
        else:
            failed += 1
            print(f"{rid}: {name} differs at seed {miss}: the row printed {' '.join(observed[miss])}, "
                  f"{name} gives {' '.join(sorted(outcomes(name, int(miss), cache)))}")
    return 1 if failed else 0


def ordered(x: float) -> int:
    """Returns an integer that orders binary64 values as the reals do, adjacent values
    differing by one (so the difference of two is their distance in ulps)."""
    bits = struct.unpack("<Q", struct.pack("<d", x))[0]
    return -(bits & ~SIGN_BIT) if bits & SIGN_BIT else bits


def distances(fn: Shape, scaling: str, seeds: Iterable[int], exact: Dict[int, int]) -> List[int]:
    """Returns every total's ulp distance from exact[seed] (a set-valued shape counts each
    of its totals)."""
    dist = []
    for s in seeds:
        result = fn(workload.shuffled(s, scaling))
        dist.extend(abs(ordered(x) - exact[s]) for x in (result if isinstance(result, set) else {result}))
    return dist


def ulps(args: argparse.Namespace) -> int:
    """Prints each shape's mean and max ulp distance from the correctly rounded sum of the
    workload's values (division scaling); for a reciprocal-scaled shape also from the
    correctly rounded sum of its own values, which isolates the order's share."""
    seeds = range(1, args.seeds + 1)
    exact = {sc: {s: ordered(correctly_rounded(workload.shuffled(s, sc))) for s in seeds} for sc in ("div", "rcp")}
    for name in args.shapes:
        scaling, fn = shape(name)
        dist = distances(fn, scaling, seeds, exact["div"])
        text = f"{name}: mean {sum(dist) / len(dist):.2f} ulp, max {max(dist)} ulp over {len(seeds)} seeds"
        if scaling == "rcp":
            own = distances(fn, scaling, seeds, exact["rcp"])
            text += f"; from its own values' exact sum: mean {sum(own) / len(own):.2f}, max {max(own)}"
        print(text + (f" ({len(dist)} totals)" if len(dist) != len(seeds) else ""), flush=True)
    return 0


class UsageParser(argparse.ArgumentParser):
    """An argument parser whose complaint is one line on standard error, status 2."""

    def error(self, message: str) -> NoReturn:
        sys.stderr.write(f"{self.prog}: {message} (see {self.prog} --help)\n")
        sys.exit(2)


def parse_args() -> argparse.Namespace:
    """Returns the command line's request."""
    p = UsageParser(prog="reference/simulate", description="simulated summation shapes")
    sub = p.add_subparsers(dest="command", required=True)
    sub.add_parser("list")
    lines = sub.add_parser("lines")
    lines.add_argument("shape")
    lines.add_argument("seeds", type=int, nargs="+")
    m = sub.add_parser("match")
    m.add_argument("--results", default=DEFAULT_RESULTS)
    m.add_argument("--out", default=DEFAULT_MATCHES)
    m.add_argument("--only", default="")
    r = sub.add_parser("reproduces")
    r.add_argument("--results", default=DEFAULT_RESULTS)
    r.add_argument("pairs", nargs="*", metavar="ROW=SHAPE")
    u = sub.add_parser("ulps")
    u.add_argument("--seeds", type=int, default=DEFAULT_ULP_SEEDS)
    u.add_argument("shapes", nargs="+")
    return p.parse_args()


def main() -> int:
    """Runs the command asked for; returns the exit status."""
    args = parse_args()
    if args.command == "list":
        print("\n".join(BASE_SHAPES))
        return 0
    if args.command == "lines":
        cache = {}
        for seed in args.seeds:
            print(" ".join(sorted(outcomes(args.shape, seed, cache))))
        return 0
    if args.command == "reproduces":
        bad = next((p for p in args.pairs if "=" not in p), None)
        if bad:
            sys.stderr.write(f"reference/simulate: {bad}: expected ROW=SHAPE\n")
            return 2
        try:
            return check_reproduces(args)
        except ValueError as error:
            sys.stderr.write(f"reference/simulate: {error}\n")
            return 1
    return match(args) if args.command == "match" else ulps(args)


if __name__ == "__main__":
    sys.exit(main())
