"""Builds every row of the ports survey, runs explain on it, runs it again to see whether its
lines vary from run to run, and records each row in a JSON file. Rows already recorded are
skipped, so an interrupted survey continues where it stopped.

usage: survey [--sweep PATH] [--results FILE] [--work DIR] [--runs N] [--only SUBSTRING]...
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
from typing import Any, Dict, List, Optional, Set, Tuple

from shufadd_tools import ROOT
from shufadd_tools.ports import expectations, survey_rows
from shufadd_tools.ports.survey_rows import Row
from shufadd_tools.usage import UsageParser

DEFAULT_SWEEP = os.path.join(ROOT, "build", "release", "cli", "shufadd")  # the shufadd command
DEFAULT_RESULTS = os.path.join(ROOT, "ports", "survey-lines.json")  # the recorded lines
DEFAULT_WORK = "/tmp/ports-survey"  # binaries, wrappers and explain's JSON
DEFAULT_RUNS = 4  # extra runs of every seed after explain's own, to see variation
BUILD_SECONDS = 600  # longest a build may take
RUN_SECONDS = 120  # longest one run of a port may take
PARALLEL_RUNS = 4  # runs of one row's seeds at once in the extra rounds
PARALLEL_BUILDS = 8  # builds at once


def cpu_flags() -> Set[str]:
    """Returns the set of CPU feature flags this machine reports."""
    with open("/proc/cpuinfo") as f:
        for text in f:
            if text.startswith("flags"):
                return set(text.split(":", 1)[1].split())
    return set()


def load(path: str) -> Dict[str, Any]:
    """Returns the recorded results, or an empty record when there are none yet."""
    if os.path.exists(path):
        with open(path) as f:
            return json.load(f)
    return {"rows": {}}


def save(path: str, results: Dict[str, Any]) -> None:
    """Writes the results in one step (temporary file renamed into place)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(results, f, indent=1, sort_keys=True)
        f.write("\n")
    os.replace(tmp, path)


def build(r: Row) -> Optional[str]:
    """Builds a row; returns None when it built, else the compiler's last lines."""
    if r["build"] is None:
        return None
    proc = subprocess.run(r["build"], capture_output=True, text=True, timeout=BUILD_SECONDS)
    return None if proc.returncode == 0 else (proc.stderr or proc.stdout).strip()[-2000:]


def build_key(r: Row) -> Tuple[str, ...]:
    """Returns what identifies a row's build: its command (rows may share one)."""
    return tuple(r["build"] or ())


def wrapper(r: Row, work: str) -> str:
    """Writes a one-word command that runs the row with its environment; returns its path."""
    path = os.path.join(work, "run", r["id"])
    os.makedirs(os.path.dirname(path), exist_ok=True)
    env = " ".join(f"{k}={shlex.quote(v)}" for k, v in r["env"].items())
    with open(path, "w") as f:
        f.write(f"#!/bin/sh\nexec {'env ' + env + ' ' if env else ''}{shlex.join(r['run'])} \"$@\"\n")
    os.chmod(path, 0o755)
    return path


def explain(sweep: str, program: str, json_path: str) -> Tuple[Dict[str, Any], str]:
    """Runs explain on program; returns (its JSON verdict, its text)."""
    proc = subprocess.run([sweep, "explain", "--json", json_path, program], capture_output=True, text=True)
    if proc.returncode != 0:
        raise RuntimeError(f"explain failed: {proc.stderr.strip()}")
    with open(json_path) as f:
        return json.load(f), proc.stdout


def run_seed(program: str, seed: int) -> str:
    """Returns the line the program prints for seed."""
    proc = subprocess.run([program, str(seed)], capture_output=True, text=True, timeout=RUN_SECONDS)
    if proc.returncode != 0:
        raise RuntimeError(f"{program} {seed} failed: {proc.stderr.strip()}")
    return proc.stdout.strip()


def extra_lines(program: str, seeds: List[int], runs: int) -> Dict[int, List[str]]:
    """Returns seed → the lines of `runs` more runs of every seed."""
    with concurrent.futures.ThreadPoolExecutor(PARALLEL_RUNS) as pool:
        jobs = {(s, k): pool.submit(run_seed, program, s) for s in seeds for k in range(runs)}
        return {s: [jobs[(s, k)].result() for k in range(runs)] for s in seeds}


def survey_row(r: Row, args: argparse.Namespace, flags: Set[str]) -> Dict[str, Any]:
    """Returns the record of one built row: explain's verdict and the run-to-run evidence."""
    record = {k: r[k] for k in ("language", "program", "compiler", "flags", "threads")}
    if r["needs"] and r["needs"] not in flags:
        record["verdict"] = "not runnable"
        record["reason"] = f"this CPU lacks {r['needs']}"
        return record
    program = wrapper(r, args.work)
    verdict, text = explain(args.sweep, program, os.path.join(args.work, "json", r["id"] + ".json"))
    record["verdict"] = verdict["verdict"]
    record["models"] = verdict["models"]
    record["explain_text"] = text.strip()
    record["lines"] = verdict["lines"]
    seeds = [int(s) for s in verdict["lines"]]
    more = extra_lines(program, seeds, args.runs)
    distinct = {str(s): sorted(set(more[s]) | {verdict["lines"][str(s)]}) for s in seeds}
    record["runs"] = 1 + args.runs
    record["varies"] = any(len(v) > 1 for v in distinct.values())
    if record["varies"]:
        record["distinct_lines"] = distinct
    return record


def parse_args() -> argparse.Namespace:
    """Returns the command line's options."""
    p = UsageParser(prog="survey", description=__doc__.splitlines()[0])
    p.add_argument("--sweep", default=DEFAULT_SWEEP, help="the shufadd command")
    p.add_argument("--results", default=DEFAULT_RESULTS, help="the JSON file of results")
    p.add_argument("--work", default=DEFAULT_WORK, help="folder for builds and wrappers")
    p.add_argument("--runs", type=int, default=DEFAULT_RUNS, help="extra runs per seed")
    p.add_argument("--only", action="append", default=[], help="survey only rows whose id contains this")
    p.add_argument("--redo", action="store_true", help="survey the chosen rows again even if recorded")
    return p.parse_args()


def main() -> int:
    """Surveys the rows not yet recorded (or those asked again); returns the exit status."""
    args = parse_args()
    if not os.access(args.sweep, os.X_OK):
        sys.stderr.write(f"survey: {args.sweep} is not an executable shufadd command; "
                         "build it first (cmake --preset release)\n")
        return 2
    os.makedirs(os.path.join(args.work, "json"), exist_ok=True)
    results = load(args.results)
    rows = [r for r in survey_rows.all_rows(os.path.join(args.work, "bin"))
            if not args.only or any(o in r["id"] for o in args.only)]
    todo = [r for r in rows if args.redo or r["id"] not in results["rows"]]
    os.makedirs(os.path.join(args.work, "bin"), exist_ok=True)
    flags = cpu_flags()
    for r in [r for r in todo if r["needs"] is None and expectations.unmet_need(r, flags)]:
        print(f"{r['id']}: skipped, not recorded: {expectations.unmet_need(r, flags)}", flush=True)
        todo.remove(r)
    with concurrent.futures.ThreadPoolExecutor(PARALLEL_BUILDS) as pool:
        builds = {}  # one build per distinct command: rows differing in threads share a binary
        for r in todo:
            builds.setdefault(build_key(r), pool.submit(build, r))
        for r in todo:
            error = builds[build_key(r)].result()
            if error is not None:
                record = {k: r[k] for k in ("language", "program", "compiler", "flags", "threads")}
                record.update(verdict="build failed", reason=error)
            else:
                record = survey_row(r, args, flags)
            results["rows"][r["id"]] = record
            save(args.results, results)
            print(f"{r['id']}: {record['verdict']} {' '.join(record.get('models', []))}"
                  f"{' (varies)' if record.get('varies') else ''}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
