"""Checks what users' programs do to the sum against what is published about them.

usage: ports/check [--strict] [--rows ID [ID ...]] [--repeat K] [--keep] | --list

  --strict      build every port the strict way (C++ and Fortran at -O2, Rust at -O, the
                other languages as they come) and check that for each of a handful of seeds
                it prints exactly the line of its documented evaluation, as
                `shufadd model EVALUATION SEED` gives it
  --rows ID...  build the named survey rows (shufadd_tools/ports/survey_rows.py), run `shufadd explain`
                on each with the row's environment, and compare its verdict and evaluations
                with the cell docs/programs.json publishes for the row
  --repeat K    runs of each seed explain makes for --rows (default: explain's own)
  --keep        keep the build folder (named on standard error) instead of removing it
  --list        print the id of every survey row, one a line

The command is $SHUFADD, else build/release/cli/shufadd. Builds go to a temporary folder,
removed at the end. A port or row whose compiler or runtime is not on PATH is skipped, naming
its Debian package; under SHUFADD_NO_SKIPS=1 that fails it, unless the package is one of the
optional ones `tools/install-deps test` does not install (the languages and libraries beyond C++,
Fortran, Rust, Go, JavaScript, Java, Python and C). Exit status 0 when every port
and row agrees, 1 when one differs, cannot be built or run, or is skipped under
SHUFADD_NO_SKIPS=1, 2 for usage.
"""
import argparse
import concurrent.futures
import contextlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from types import FrameType
from typing import Dict, Iterator, List, Optional, Tuple

from shufadd_tools import ROOT
from shufadd_tools.ports import expectations, survey, survey_rows
from shufadd_tools.ports.survey_rows import Row
from shufadd_tools.usage import UsageParser

DEFAULT_SHUFADD = os.path.join(ROOT, "build", "release", "cli", "shufadd")
# Seeds each strict port is run for: the usual one, a negative one, zero, ±1, both ends of the
# 32-bit range and a large one, all among the seeds explain runs.
SEEDS = (7, -5, 0, 1, -1, 2147483647, -2147483648, 123456789)
RUN_SECONDS = 120  # longest one run of a port may take
ROWS_BY_ID = {r["id"]: r for r in survey_rows.all_rows("bin")}  # every row, for its id and cell
# Words of a compiler's or linker's line that tells what went wrong, and the lines that only
# sum up those before them.
ERROR_WORDS = ("error", "cannot find", "undefined reference")
LINKER_SUMMARIES = ("collect2:", "linker command failed")
JOBS = len(os.sched_getaffinity(0))  # builds and runs at once: one a CPU this may use
NO_SKIPS = os.environ.get("SHUFADD_NO_SKIPS") == "1"  # every package installed: a skip fails


@contextlib.contextmanager
def worker_pool() -> Iterator[concurrent.futures.ThreadPoolExecutor]:
    """Yields a pool of JOBS threads; leaving it, on an interrupt too, drops the calls not yet begun."""
    pool = concurrent.futures.ThreadPoolExecutor(JOBS)
    try:
        yield pool
    finally:
        pool.shutdown(cancel_futures=True)


def build_all(rows: List[Row]) -> Dict[str, Optional[str]]:
    """Builds the rows, each distinct build once, JOBS at a time; returns id → None or the error."""
    def attempt(r):
        try:
            return survey.build(r)
        except (OSError, subprocess.TimeoutExpired) as error:
            return str(error)
    with worker_pool() as pool:
        builds = {}
        for r in rows:
            builds.setdefault(survey.build_key(r), pool.submit(attempt, r))
        return {r["id"]: builds[survey.build_key(r)].result() for r in rows}


def first_error(text: str) -> str:
    """Returns the first line of a build's messages that tells what went wrong (a linker's
    summary of the lines before it passed over), else its last line."""
    lines = [t.strip() for t in text.strip().splitlines()] or ["no message"]
    telling = [t for t in lines if not any(s in t for s in LINKER_SUMMARIES)] or lines
    return next((t for t in telling if any(w in t.lower() for w in ERROR_WORDS)), telling[-1])


def run_port(program: str, seed: int) -> str:
    """Returns the standard output of one run of a port's wrapper for seed, or raises RuntimeError."""
    try:
        done = subprocess.run([program, str(seed)], capture_output=True, text=True, timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired:
        raise RuntimeError(f"seed {seed}: no line within {RUN_SECONDS} s")
    except OSError as error:
        raise RuntimeError(f"seed {seed}: cannot run: {error}")
    if done.returncode != 0:
        last = (done.stderr.strip().splitlines() or ["nothing on standard error"])[-1]
        raise RuntimeError(f"seed {seed}: exit status {done.returncode}: {last}")
    return done.stdout


def model_lines(shufadd: str, evaluation: str) -> List[str]:
    """Returns the line evaluation gives for each of SEEDS, as `shufadd model` prints them."""
    done = subprocess.run([shufadd, "model", evaluation, "--", *map(str, SEEDS)], capture_output=True, text=True)
    lines = done.stdout.split()
    if done.returncode != 0 or len(lines) != len(SEEDS):
        raise RuntimeError(f"{shufadd} model {evaluation} gave {len(lines)} lines for {len(SEEDS)} seeds, "
                           f"exit status {done.returncode}: {done.stderr.strip() or 'nothing on standard error'}")
    return lines


def first_mismatch(outputs: List[str], expected: List[str]) -> Optional[str]:
    """Returns the message of the first seed whose output is not exactly its expected line, or None."""
    for seed, out, line in zip(SEEDS, outputs, expected):
        if out != line + "\n":
            return f"seed {seed}: printed {out.strip() or 'nothing'!r}, expected {line}"
    return None


def check_ports(ports: Dict[str, Tuple[str, str]], expected: Dict[str, List[str]]) -> Dict[str, Optional[str]]:
    """Runs the strict ports (id → (evaluation, wrapper)) for SEEDS, JOBS runs at a time;
    returns id → None when every line is expected[evaluation]'s, else what differed."""
    with worker_pool() as pool:
        runs = {(i, s): pool.submit(run_port, w, s) for i, (_, w) in ports.items() for s in SEEDS}
        results = {}
        for i, (evaluation, _) in ports.items():
            try:
                results[i] = first_mismatch([runs[(i, s)].result() for s in SEEDS], expected[evaluation])
            except RuntimeError as error:
                results[i] = str(error)
        return results


def compare_row(r: Row, wrapper: str, shufadd: str, work: str,
                repeat: Optional[int]) -> Tuple[Optional[str], Optional[str]]:
    """Explains a built row again; returns (None or how it differs from its published cell, the ok text)."""
    cell = expectations.published_cell(r)
    if cell is None:
        return "docs/programs.json has no cell for this row", None
    started = time.monotonic()
    json_path = os.path.join(work, r["id"] + ".json")
    done = subprocess.run([shufadd, "explain", "--json", json_path, *(["--repeat", str(repeat)] if repeat else []),
                           wrapper], capture_output=True, text=True)
    seconds = time.monotonic() - started
    if done.returncode != 0:
        return f"{shufadd} explain: exit status {done.returncode}: {done.stderr.strip() or 'no message'}", None
    try:
        with open(json_path) as f:
            now = json.load(f)
        now = {"verdict": now["verdict"], "models": now["models"]}
    except (OSError, ValueError, KeyError, TypeError) as error:
        return f"{shufadd} explain wrote no verdict to {json_path}: {error}", None
    if (now["verdict"], now["models"]) != (cell["verdict"], cell["models"]):
        return (f"differs from docs/programs.json ({seconds:.1f} s)\n"
                f"  - published: {expectations.shown(cell)}\n  + now:       {expectations.shown(now)}"), None
    return None, f"{expectations.shown(now)}, as published ({seconds:.1f} s)"


def tally(counts: Dict[str, int], row_id: str, failure: Optional[str], ok_text: Optional[str]) -> None:
    """Prints one port's or row's result line and counts it: failed, skipped (failure starts
    "skip: "; a failure under SHUFADD_NO_SKIPS=1 unless the package is optional) or ok."""
    if failure and failure.startswith("skip: "):
        if not NO_SKIPS or failure.endswith(expectations.OPTIONAL):
            counts["skipped"] += 1
            print(f"{'skipped':<8} {row_id:<36} {failure[len('skip: '):]}", flush=True)
            return
        failure = f"skipped, and with SHUFADD_NO_SKIPS=1 nothing may be: {failure[len('skip: '):]}"
    counts["failed" if failure else "ok"] += 1
    print(f"{'FAILED' if failure else 'ok':<8} {row_id:<36} {failure or ok_text}", flush=True)


def check(args: argparse.Namespace, shufadd: str, work: str) -> Dict[str, int]:
    """Builds in work and checks what args names; returns the counts of ok, failed and skipped."""
    rows = {r["id"]: r for r in survey_rows.all_rows(os.path.join(work, "bin"))}
    expected = expectations.strict_expectations() if args.strict else {}
    ids = list(dict.fromkeys(list(expected) + args.rows))
    lines = {e: model_lines(shufadd, e) for e in sorted(set(expected.values()))}  # shufadd works, or stop here
    cpu = survey.cpu_flags()
    needs = {i: expectations.unmet_need(rows[i], cpu) for i in ids}
    os.makedirs(os.path.join(work, "bin"))
    built = build_all([rows[i] for i in ids if not needs[i]])
    wrappers = {i: survey.wrapper(rows[i], work) for i, error in built.items() if error is None}

    def trouble(i: str) -> Optional[str]:
        """Returns why row i cannot run here: "skip: …", what its build said went wrong, or None."""
        if needs[i]:
            return f"skip: {needs[i]}"
        return built[i] and f"cannot build: {first_error(built[i])}"
    counts = {"ok": 0, "failed": 0, "skipped": 0}
    if expected:
        print(f"== every port built strictly, run for seeds {' '.join(map(str, SEEDS))}", flush=True)
        disagree = {i: expectations.strict_mismatch(rows[i], e) for i, e in expected.items()}
        results = check_ports({i: (e, wrappers[i]) for i, e in expected.items()
                               if not trouble(i) and not disagree[i]}, lines)
        for i, evaluation in expected.items():
            tally(counts, i, trouble(i) or disagree[i] or results[i], f"{evaluation}, every line")
    if args.rows:
        print("== survey rows explained again, against docs/programs.json", flush=True)
        for i in args.rows:
            failure, text = (trouble(i), None) if trouble(i) else \
                compare_row(rows[i], wrappers[i], shufadd, work, args.repeat)
            tally(counts, i, failure, text)
    return counts


def parse_args(argv: List[str]) -> argparse.Namespace:
    """Returns the command line's options, row ids checked; exits 2 on a usage error."""
    p = UsageParser(prog="ports/check", usage=__doc__.split("\n\n")[1].removeprefix("usage: "),
                    description=__doc__.split("\n\n")[0], formatter_class=argparse.RawDescriptionHelpFormatter,
                    epilog=__doc__.split("\n\n", 3)[3])
    p.add_argument("--strict", action="store_true", help="check every port built strictly")
    p.add_argument("--rows", nargs="+", metavar="ID", default=[], help="explain these survey rows again")
    p.add_argument("--repeat", type=int, metavar="K", help="runs of each seed explain makes for --rows")
    p.add_argument("--keep", action="store_true", help="keep the build folder")
    p.add_argument("--list", action="store_true", help="print every survey row's id")
    args = p.parse_args(argv)
    if args.list and (args.strict or args.rows):
        p.error("--list takes no other option")
    if not (args.list or args.strict or args.rows):
        p.error("nothing to check: give --strict, --rows ID..., or both")
    if args.repeat is not None and not args.rows:
        p.error("--repeat is for --rows: the strict ports run each seed once")
    if args.repeat is not None and args.repeat < 1:
        p.error(f"--repeat {args.repeat}: runs of each seed must be 1 or more")
    args.rows = list(dict.fromkeys(i.replace("+", "x") for i in args.rows))  # ids spell '+' as 'x'
    unknown = [i for i in args.rows if i not in ROWS_BY_ID]
    if unknown:
        sys.stderr.write(f"ports/check: no survey row {unknown[0]!r} (ports/check --list names them)\n")
        sys.exit(2)
    return args


def stop_on_terminate(signum: int, frame: Optional[FrameType]) -> None:
    """Ends the check on SIGTERM as Ctrl-C does, so that its build folder is removed."""
    raise KeyboardInterrupt


def main(argv: List[str]) -> int:
    """Checks the ports and rows the options name; returns the exit status."""
    args = parse_args(argv)
    if args.list:
        print("\n".join(ROWS_BY_ID))
        return 0
    shufadd = os.environ.get("SHUFADD") or DEFAULT_SHUFADD
    if not (os.path.isfile(shufadd) and os.access(shufadd, os.X_OK)):
        sys.stderr.write(f"ports/check: no shufadd at {shufadd}: build it (cmake --preset release) or set SHUFADD\n")
        return 1
    signal.signal(signal.SIGTERM, stop_on_terminate)
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="ports-check-")
    try:
        counts = check(args, os.path.abspath(shufadd), work)
    except KeyboardInterrupt:
        sys.stderr.write("ports/check: stopped\n")
        return 1
    except RuntimeError as error:  # shufadd model failed: no line to compare with
        sys.stderr.write(f"ports/check: {error}\n")
        return 1
    finally:
        if args.keep:
            sys.stderr.write(f"ports/check: builds kept in {work}\n")
        else:
            shutil.rmtree(work, ignore_errors=True)
    print(f"ports/check: {counts['ok']} ok, {counts['failed']} failed, {counts['skipped']} skipped, "
          f"in {time.monotonic() - started:.0f} s")
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
