#!/usr/bin/env python3
"""`shufadd reveal` and the in-process first-value-pivot method (bench/first_value_pivot.py)
side by side on one routine of the Python adapter, in one run: at each size, the time of a
whole reveal, the adapter's own start-up (the time it takes to answer one request), and the
reference's time calling the same routine in this process; and whether both found the same tree.

Usage: bench/reveal_side_by_side.py [--shufadd PATH] [--sizes N,N,...] [--rounds R]
                                    [--dtype float32|float64] [--routine NAME]
Prints a Markdown table of the medians over the rounds; exit status 1 when a reveal fails or
the two trees differ, 2 for usage.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from typing import Dict, List, NoReturn, Sequence

import numpy

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
ADAPTER = os.path.join(ROOT, "adapters", "python", "shufadd_serve.py")
sys.path[:0] = [BENCH, os.path.dirname(ADAPTER)]
import first_value_pivot  # noqa: E402 (found beside this file)
import shufadd_serve  # noqa: E402 (the adapter's own routines, so both methods sum alike)

# The defaults: reveal as the check preset builds it, the sizes of the comparison, the rounds
# each figure is the median of.
DEFAULT_SHUFADD = os.path.join(ROOT, "build", "check", "cli", "shufadd")
DEFAULT_SIZES = "1024,4096,16384"
DEFAULT_ROUNDS = 3
# The format reveal is told, for each dtype the adapter serves here.
FORMATS = {"float32": "binary32", "float64": "binary64"}


class UsageParser(argparse.ArgumentParser):
    """An argument parser whose complaint is one line on standard error, status 2."""

    def error(self, message: str) -> NoReturn:
        sys.stderr.write(f"{self.prog}: {message}\n")
        sys.exit(2)


class Failure(Exception):
    """A run that went wrong; the text says which and why."""


def adapter_command(dtype: str, routine: str) -> List[str]:
    """Returns the command of the Python adapter serving routine on values of dtype."""
    return [sys.executable, ADAPTER, "--dtype", dtype, routine]


def start_up_seconds(command: Sequence[str], n: int) -> float:
    """Returns the seconds from starting the adapter to its answer to one request of n ones."""
    started = time.perf_counter()
    routine = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    routine.stdin.write(b"%d\n" % n)
    routine.stdin.flush()
    answer = routine.stdout.readline()
    seconds = time.perf_counter() - started
    routine.stdin.close()
    routine.stdout.close()
    if routine.wait() != 0 or not answer.strip():
        raise Failure(f"the adapter did not answer one request of {n} values: {' '.join(command)}")
    return seconds


def reveal_run(shufadd: str, fmt: str, command: Sequence[str], n: int) -> Dict:
    """Returns reveal's JSON result for n values and its wall time (as "wall")."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "tree.json")
        started = time.perf_counter()
        run = subprocess.run([shufadd, "reveal", "--format", fmt, "--n", str(n), "--json", path, "--", *command],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - started
        if run.returncode != 0:
            raise Failure(f"reveal of {n} values: status {run.returncode}: {run.stderr.decode(errors='replace')}")
        with open(path) as f:
            result = json.load(f)
    if result.get("verdict") != "tree":
        raise Failure(f"reveal of {n} values: {result.get('verdict')} ({result.get('reason')}), no tree")
    result["wall"] = wall
    return result


def reference_run(routine, n: int, dtype: str) -> Dict:
    """Returns the reference's tree of routine over n values, its calls and its seconds."""
    started = time.perf_counter()
    additions, calls = first_value_pivot.reveal_in_process(routine, n, numpy.dtype(dtype))
    return {"additions": additions, "calls": calls, "seconds": time.perf_counter() - started}


def compare(shufadd: str, dtype: str, routine_name: str, sizes: Sequence[int], rounds: int) -> List[str]:
    """Returns the table's lines; raises Failure when a run fails or the trees differ."""
    command = adapter_command(dtype, routine_name)
    routine = shufadd_serve.ROUTINES[routine_name] or shufadd_serve.MADE_WHEN_ASKED[routine_name]()
    figures: Dict[int, Dict[str, List[float]]] = {n: {} for n in sizes}
    counts: Dict[int, Dict[str, int]] = {n: {} for n in sizes}
    for _ in range(rounds):
        for n in sizes:
            startup = start_up_seconds(command, n)
            revealed = reveal_run(shufadd, FORMATS[dtype], command, n)
            reference = reference_run(routine, n, dtype)
            if first_value_pivot.canonical(n, revealed["additions"]) != first_value_pivot.canonical(
                    n, reference["additions"]):
                raise Failure(f"{n} values: reveal and the first-value-pivot method found different trees")
            for key, value in (("startup", startup), ("reveal", revealed["wall"]),
                               ("less", revealed["wall"] - startup), ("reference", reference["seconds"])):
                figures[n].setdefault(key, []).append(value)
            counts[n] = {"requests": revealed["requests"], "calls": reference["calls"]}
    lines = ["| values | reveal: requests | reveal (s) | adapter start-up (s) | reveal less start-up (s) "
             "| reference: calls | reference (s) | reference ÷ (reveal less start-up) | same tree |",
             "|---:|---:|---:|---:|---:|---:|---:|---:|---|"]
    for n in sizes:
        m = {key: statistics.median(values) for key, values in figures[n].items()}
        lines.append(f"| {n:,} | {counts[n]['requests']:,} | {m['reveal']:.3f} | {m['startup']:.3f} | "
                     f"{m['less']:.3f} | {counts[n]['calls']:,} | {m['reference']:.3f} | "
                     f"{m['reference'] / m['less']:.1f} | yes |")
    return lines


def main(argv: List[str]) -> int:
    """Runs the comparison argv asks for and prints its table."""
    parser = UsageParser(prog="bench/reveal_side_by_side.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("--shufadd", default=DEFAULT_SHUFADD, help="the shufadd program")
    parser.add_argument("--sizes", default=DEFAULT_SIZES, help="the sizes compared, N,N,...")
    parser.add_argument("--rounds", type=int, default=DEFAULT_ROUNDS, help="runs of each, the median given")
    parser.add_argument("--dtype", default="float32", choices=list(FORMATS))
    parser.add_argument("--routine", default="numpy.sum", help="a routine of the Python adapter")
    args = parser.parse_args(argv[1:])
    try:
        sizes = [int(s) for s in args.sizes.split(",")]
    except ValueError:
        parser.error(f"--sizes {args.sizes!r} is not a list of numbers N,N,...")
    if any(n < 2 for n in sizes) or args.rounds < 1:
        parser.error("every size is 2 or more, and the rounds 1 or more")
    if args.routine not in shufadd_serve.ROUTINES:
        parser.error(f"no routine {args.routine} in the Python adapter")
    if not os.access(args.shufadd, os.X_OK):
        parser.error(f"no program {args.shufadd} (build the check preset, or give --shufadd)")
    try:
        lines = compare(args.shufadd, args.dtype, args.routine, sizes, args.rounds)
    except (Failure, first_value_pivot.NotATree, ValueError) as error:
        sys.stderr.write(f"{parser.prog}: {error}\n")
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
