#!/usr/bin/env python3
"""How the time of `shufadd reveal` grows with the number of values: each routine of the growth
table (the C strict loop, the C numpy-style pairwise sum, numpy.sum through the Python adapter,
the C chunked sum) revealed at each size, its requests, seconds and verdict kept in a JSON file.

Usage: bench/reveal_growth.py [--shufadd PATH] [--adapters DIR] [--json FILE] [--sizes N,N,...]
                              [--routines NAME,NAME,...] [--limit S] [--taskset CPUS] [--table]

Resumable: a run already in FILE is not run again (delete its entry, or the file, to measure it
anew), and each run is written to FILE as soon as it ends. A run that takes more than --limit
seconds is stopped and kept as stopped, with the last progress line reveal showed; the larger
sizes of that routine are then skipped. --table prints the Markdown table of FILE and runs
nothing. Exit status 1 when a reveal fails, 2 for usage.
"""

import argparse
import datetime
import json
import os
import platform
import shlex
import subprocess
import sys
import tempfile
import time
from typing import Any, Dict, List, NoReturn, Optional

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
# The defaults: reveal and the adapters as the check preset builds them, the table's sizes and
# file, and the longest run before it is stopped (seconds).
DEFAULT_SHUFADD = os.path.join(ROOT, "build", "check", "cli", "shufadd")
DEFAULT_ADAPTERS = os.path.join(ROOT, "build", "check", "adapters")
DEFAULT_SIZES = "1000,10000,100000,1000000,10000000"
DEFAULT_JSON = "reveal_growth.json"
DEFAULT_LIMIT = 1800.0
# The routines of the table, in its order: a label and how its command is made.
ROUTINES = {
    "strict": "C strict loop (serve_strict_loop)",
    "pairwise": "C numpy-style pairwise (serve_pairwise)",
    "numpy.sum": "numpy.sum, float64 (Python adapter)",
    "chunked": "C chunked sum, 4 chunks (serve_chunked)",
}
# The Python the numpy row runs under: the system's, whose numpy the project's packages install.
NUMPY_PYTHON = "/usr/bin/python3"


class UsageParser(argparse.ArgumentParser):
    """An argument parser whose complaint is one line on standard error, status 2."""

    def error(self, message: str) -> NoReturn:
        sys.stderr.write(f"{self.prog}: {message}\n")
        sys.exit(2)


def routine_command(name: str, adapters: str) -> List[str]:
    """Returns the command serving routine name."""
    if name == "numpy.sum":
        return [NUMPY_PYTHON, os.path.join(ROOT, "adapters", "python", "shufadd_serve.py"), "numpy.sum"]
    program = {"strict": "serve_strict_loop", "pairwise": "serve_pairwise", "chunked": "serve_chunked"}[name]
    return [os.path.join(adapters, program)]


def machine() -> Dict[str, Any]:
    """Returns what this machine is: its processor as lscpu names it, cores, system."""
    facts: Dict[str, Any] = {"system": platform.platform(), "cores": os.cpu_count()}
    try:
        text = subprocess.run(["lscpu"], capture_output=True, text=True, check=False).stdout
    except OSError:
        text = ""
    for line in text.splitlines():
        key, _, value = line.partition(":")
        if key.strip() in ("Model name", "CPU family", "Model", "Hypervisor vendor"):
            facts[key.strip()] = value.strip()
    return facts


def key_of(name: str, n: int) -> str:
    """Returns the entry's key in the file."""
    return f"{name} {n}"


def load(path: str) -> Dict[str, Any]:
    """Returns the file's contents, or a new table."""
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    return {"machine": machine(), "runs": {}}


def save(path: str, table: Dict[str, Any]) -> None:
    """Writes the table to path through a file beside it, so that a stop never leaves half a file."""
    folder = os.path.dirname(os.path.abspath(path))
    with tempfile.NamedTemporaryFile("w", dir=folder, delete=False, encoding="utf-8") as f:
        json.dump(table, f, indent=1, sort_keys=True)
        f.write("\n")
    os.replace(f.name, path)


def last_progress(err: str) -> str:
    """Returns the last progress line in reveal's standard error (lines rewritten after a CR)."""
    lines = [part.strip() for part in err.replace("\r", "\n").split("\n") if part.strip()]
    return lines[-1] if lines else ""


def run_one(args: argparse.Namespace, name: str, n: int) -> Dict[str, Any]:
    """Reveals routine name at n values; returns the entry for the file."""
    command = routine_command(name, args.adapters)
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "reveal.json")
        reveal = [args.shufadd, "reveal", "--n", str(n), "--progress", "always", "--json", out, "--"] + command
        if args.taskset:
            reveal = ["taskset", "-c", args.taskset] + reveal
        env = dict(os.environ, OPENBLAS_NUM_THREADS="1")
        entry: Dict[str, Any] = {
            "routine": name,
            "n": n,
            "command": ("OPENBLAS_NUM_THREADS=1 " if name == "numpy.sum" else "")
            + shlex.join(reveal[: reveal.index("--progress")] + reveal[reveal.index("--") :]),
            "load_before": os.getloadavg()[0],
            "started": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
        }
        started = time.perf_counter()
        with tempfile.TemporaryFile("w+", encoding="utf-8", errors="replace") as err:
            process = subprocess.Popen(reveal, stdout=subprocess.PIPE, stderr=err, text=True, env=env)
            try:
                stdout, _ = process.communicate(timeout=args.limit)
                stopped = False
            except subprocess.TimeoutExpired:
                process.terminate()
                stdout, _ = process.communicate()
                stopped = True
            err.seek(0)
            err_text = err.read()
        entry["wall_seconds"] = round(time.perf_counter() - started, 3)
        entry["load_after"] = os.getloadavg()[0]
        if stopped:
            entry["stopped"] = f"stopped after {args.limit:g} s"
            entry["progress"] = last_progress(err_text)
            return entry
        if process.returncode != 0 or not os.path.exists(out):
            entry["failed"] = f"status {process.returncode}: {last_progress(err_text)}"
            return entry
        with open(out, encoding="utf-8") as f:
            result = json.load(f)
        for field in ("verdict", "name", "requests", "seconds", "found_by", "confirmation"):
            entry[field] = result.get(field)
        entry["stdout"] = stdout
        return entry


def measure(args: argparse.Namespace, table: Dict[str, Any]) -> int:
    """Runs every missing entry, each saved as it ends; returns the exit status."""
    status = 0
    for name in args.routines:
        for n in args.sizes:
            key = key_of(name, n)
            if key in table["runs"]:
                done = table["runs"][key]
                if "stopped" in done:
                    break
                continue
            sys.stderr.write(f"reveal_growth: {key} ...\n")
            entry = run_one(args, name, n)
            table["runs"][key] = entry
            save(args.json, table)
            if "failed" in entry:
                sys.stderr.write(f"reveal_growth: {key}: {entry['failed']}\n")
                status = 1
            if "stopped" in entry or "failed" in entry:
                break
    return status


def cell(entry: Optional[Dict[str, Any]]) -> str:
    """Returns the table's cell for an entry: requests and seconds, or why there is none."""
    if entry is None:
        return "not run"
    if "stopped" in entry:
        return f"{entry['stopped']} ({entry.get('progress', '')})"
    if "failed" in entry:
        return f"failed: {entry['failed']}"
    words = f"{entry['requests']:,} requests, {entry['seconds']:.2f} s"
    if entry.get("verdict") != "tree":
        words += f" ({entry.get('verdict')})"
    return words + f" (load {entry['load_before']:.0f})"


def print_table(table: Dict[str, Any], sizes: List[int], routines: List[str]) -> None:
    """Prints the Markdown table of the file: a row per size, a column per routine."""
    print("| values | " + " | ".join(ROUTINES[r] for r in routines) + " |")
    print("|---:|" + "---|" * len(routines))
    for n in sizes:
        cells = [cell(table["runs"].get(key_of(r, n))) for r in routines]
        print(f"| {n:,} | " + " | ".join(cells) + " |")


def main() -> int:
    parser = UsageParser(prog="reveal_growth.py", description=__doc__.splitlines()[0])
    parser.add_argument("--shufadd", default=DEFAULT_SHUFADD)
    parser.add_argument("--adapters", default=DEFAULT_ADAPTERS)
    parser.add_argument("--json", default=DEFAULT_JSON)
    parser.add_argument("--sizes", default=DEFAULT_SIZES)
    parser.add_argument("--routines", default=",".join(ROUTINES))
    parser.add_argument("--limit", type=float, default=DEFAULT_LIMIT)
    parser.add_argument("--taskset", default="")
    parser.add_argument("--table", action="store_true")
    args = parser.parse_args()
    try:
        args.sizes = [int(s) for s in args.sizes.split(",")]
    except ValueError:
        parser.error(f"--sizes {args.sizes!r} is not a list of whole numbers")
    args.routines = args.routines.split(",")
    unknown = [r for r in args.routines if r not in ROUTINES]
    if unknown:
        parser.error(f"--routines: no routine {unknown[0]!r} (known: {', '.join(ROUTINES)})")
    if args.limit <= 0:
        parser.error(f"--limit {args.limit:g} is not a positive number of seconds")
    table = load(args.json)
    if args.table:
        print_table(table, args.sizes, args.routines)
        return 0
    status = measure(args, table)
    print_table(table, args.sizes, args.routines)
    return status


if __name__ == "__main__":
    sys.exit(main())
