"""An adapter writes its answers on a time bound, not only when its input runs dry: given ten
requests at once by a reader that keeps its input open, a slow routine (0.2 s a call) that
answers three and then stays busy has those three answers delivered while it works.

    flush_test.py -- COMMAND...     runs COMMAND (its routine: stalling_sum) and checks it
    flush_test.py --serve           serves the Python twin of stalling_sum
"""

import os
import select
import subprocess
import sys
import time
from typing import List

# The requests: ten sums of three ones, all sent before any answer is read.
REQUESTS = b"3\n" * 10
# Answers the routine gives before it stalls, each the bit pattern of 3.0.
ANSWERED = 3
ANSWER = b"4008000000000000\n"
# Seconds each of those calls takes: longer than the adapters' bound on how long answers wait.
CALL_SECONDS = 0.2
# Seconds the answers may take to arrive: far more than the adapter's bound of 0.1 s.
ARRIVAL_TIMEOUT = 20


def stalling_sum() -> object:
    """Returns the Python twin of stalling_sum.c: sums in order three times, slowly, then stalls."""
    calls = [0]

    def routine(values: object) -> float:
        calls[0] += 1
        if calls[0] > ANSWERED:
            while True:
                time.sleep(3600)
        time.sleep(CALL_SECONDS)
        return float(sum(values))  # type: ignore[call-overload]

    return routine


def read_answers(command: List[str]) -> bytes:
    """Starts command, sends REQUESTS with its input kept open, and returns what it wrote
    before ANSWERED answers arrived or ARRIVAL_TIMEOUT passed."""
    child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    assert child.stdin is not None and child.stdout is not None
    got = b""
    try:
        child.stdin.write(REQUESTS)
        child.stdin.flush()
        deadline = time.monotonic() + ARRIVAL_TIMEOUT
        while len(got) < ANSWERED * len(ANSWER) and time.monotonic() < deadline:
            ready, _, _ = select.select([child.stdout], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(child.stdout.fileno(), 4096)
            if not chunk:
                break
            got += chunk
    finally:
        child.kill()
        child.wait()
    return got


def main(argv: List[str]) -> int:
    if argv == ["--serve"]:
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
        from shufadd_serve import serve
        return serve(stalling_sum(), "flush_test", "stalling_sum")
    if len(argv) < 2 or argv[0] != "--":
        sys.stderr.write("usage: flush_test.py -- COMMAND... | --serve\n")
        return 2
    got = read_answers(argv[1:])
    if got != ANSWER * ANSWERED:
        sys.stderr.write(f"flush_test: expected {ANSWERED} answers while the routine works, got {got!r}\n")
        return 1
    print(f"flush_test: {ANSWERED} answers delivered while the routine is busy")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
