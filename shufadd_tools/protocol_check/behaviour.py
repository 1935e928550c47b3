"""How an adapter behaves beyond its sums: it answers a request while its input stays open, ends
with status 0 at the end of input, and with status 1 and one line on standard error at the first
bad request, after answering the good ones before it, or when its standard input or output is
closed or full."""

import os
import select
import subprocess
from concurrent.futures import ThreadPoolExecutor
from typing import List, Tuple

from .models import Items, Model
from .session import Exchange, allowed

# Cases run at once, each in its own run of the adapter (start-up dominates their time).
PARALLEL_CASES = min(8, os.cpu_count() or 1)

# Seconds an adapter may take to start and answer one request while its input stays open.
PROMPT_TIMEOUT = 60
# A good request before each bad one: its answer must still arrive.
GOOD = b"3\n"
# The input cases: name | input after GOOD | the requests of it that are answered, as (n, items)
# | whether the adapter must then fail.
CASES = [
    ("no further input", b"", [], False),
    ("a last line without a newline", b"2", [(2, {})], False),
    ("upper-case hexadecimal digits", b"5 1=3FF8000000000000\n", [(5, {1: 1.5})], False),
    ("an index given twice, the later item winning", b"5 1=4000000000000000 1=4008000000000000\n",
     [(5, {1: 3.0})], False),
    ("a '*=' item, the value of every index not listed, then a request without one",
     b"5 *=4000000000000000 1=3ff8000000000000\n5\n", [(5, {0: 2.0, 1: 1.5, 2: 2.0, 3: 2.0, 4: 2.0}), (5, {})],
     False),
    ("an empty line", b"\n", [], True),
    ("a '*=' item after an index", b"5 1=3ff0000000000000 *=4000000000000000\n", [], True),
    ("a '*=' value of 3 digits", b"5 *=3ff\n", [], True),
    ("a count that is not a number", b"abc\n", [], True),
    ("a negative count", b"-5\n", [], True),
    ("an absurdly large count", b"99999999999999999999\n", [], True),
    ("a count of 2^27 + 1, one over the limit", b"134217729\n", [], True),
    ("an index equal to N", b"5 5=3ff0000000000000\n", [], True),
    ("an index far out of range", b"5 123456789012345678901234=3ff0000000000000\n", [], True),
    ("an index that is not a number", b"5 x=3ff0000000000000\n", [], True),
    ("an item without '='", b"5 1:3ff0000000000000\n", [], True),
    ("a pattern of 3 digits", b"5 1=3ff\n", [], True),
    ("a pattern of 17 digits", b"5 1=3ff00000000000000\n", [], True),
    ("a pattern with a non-hexadecimal digit", b"5 1=3ff000000000000g\n", [], True),
    ("two spaces before an item", b"5  1=3ff0000000000000\n", [], True),
    ("a trailing space", b"5 \n", [], True),
    ("a carriage return before the newline", b"5\r\n", [], True),
    ("a tab instead of a space", b"5\t1=3ff0000000000000\n", [], True),
]
# The ways standard input or output can be unusable, each given to the adapter by the shell's
# redirection: name | the redirection. The adapter is sent GOOD where its input is open.
STREAM_CASES = [
    ("standard output closed", ">&-"),
    ("standard input closed", "<&-"),
] + ([("standard output full", ">/dev/full")] if os.path.exists("/dev/full") else [])


def check_case(command: List[str], model: Model, name: str, tail: bytes, answered: List[Tuple[int, Items]],
               must_fail: bool) -> List[str]:
    """Runs the adapter on GOOD + tail; returns the problems found (empty if it behaved)."""
    exchange = Exchange(command)
    exchange.send([GOOD, tail])
    answers = exchange.answers()
    status, stderr, killed = exchange.finish()
    expected = [allowed(model, (n, items, None)) for n, items in [(3, {})] + answered]
    problems = []
    if killed or status != (1 if must_fail else 0):
        problems.append(f"status {status}{' (killed)' if killed else ''}")
    if must_fail and (stderr.count("\n") != 1 or not stderr.endswith("\n") or len(stderr) < 2):
        problems.append(f"stderr {stderr!r} is not one line")
    if not must_fail and stderr:
        problems.append(f"stderr {stderr!r}")
    got = [a.rstrip("\n") for a in answers]
    if len(got) != len(expected) or any(a not in e for a, e in zip(got, expected)):
        problems.append(f"answers {got}, expected {[sorted(e) for e in expected]}")
    return [f"{name}: {p}" for p in problems]


def check_stream_case(command: List[str], name: str, redirection: str) -> List[str]:
    """Runs the adapter on GOOD with one standard stream redirected as the shell does; returns
    the problems found (empty if it ended with status 1 and one line on standard error)."""
    run = subprocess.run(["sh", "-c", f'exec "$@" {redirection}', "sh", *command], input=GOOD,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=PROMPT_TIMEOUT)
    stderr = run.stderr.decode("utf-8", "replace")
    problems = []
    if run.returncode != 1:
        problems.append(f"status {run.returncode}")
    if stderr.count("\n") != 1 or not stderr.endswith("\n") or len(stderr) < 2:
        problems.append(f"stderr {stderr!r} is not one line")
    return [f"{name}: {p}" for p in problems]


def check_bad_input(command: List[str], model: Model) -> List[str]:
    """Runs every case; returns the problems found (empty if the adapter behaved in all)."""
    with ThreadPoolExecutor(PARALLEL_CASES) as pool:
        runs = [pool.submit(check_case, command, model, *case) for case in CASES]
        runs += [pool.submit(check_stream_case, command, *case) for case in STREAM_CASES]
        return [problem for run in runs for problem in run.result()]


def check_prompt_answer(command: List[str], model: Model) -> List[str]:
    """Sends one request and keeps the input open; returns the problems found (empty if its
    answer arrived in time: an adapter must not hold answers back while it waits for input)."""
    exchange = Exchange(command)
    exchange.send([GOOD], close=False)
    exchange.writer.join()
    ready, _, _ = select.select([exchange.process.stdout], [], [], PROMPT_TIMEOUT)
    answers = exchange.answers(1) if ready else []
    status, stderr, _ = exchange.finish()
    expected = allowed(model, (3, {}, None))
    if len(answers) != 1 or answers[0].rstrip("\n") not in expected:
        return [f"no answer to {GOOD!r} within {PROMPT_TIMEOUT} s while the input stayed open "
                f"(got {answers}, status {status}, stderr {stderr!r})"]
    return []
