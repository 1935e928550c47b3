#!/usr/bin/env python3
"""A plain-Python reference for the speed of `shufadd reveal`: the same masking (+2^80 and
-2^80 at two places, 1.0 elsewhere), a random pivot per subtree, every request of a round
pipelined through the line protocol. It recovers the tree and checks nothing else; it only
sets the pace that reveal must not fall behind.

Usage: bench/reveal_reference.py N COMMAND [ARG...]
Prints "requests R seconds S"; exit status 1 if the routine fails.
"""
import argparse
import random
import struct
import subprocess
import sys
import threading
import time
from typing import Any, Dict, List, NoReturn, Tuple

# The bit patterns of +2^80 and -2^80.
PLUS = "44f0000000000000"
MINUS = "c4f0000000000000"


def write_all(routine: subprocess.Popen, requests: List[str]) -> None:
    """Writes the requests to the routine, one a line."""
    routine.stdin.write("".join(r + "\n" for r in requests))
    routine.stdin.flush()


def bits_to_float(text: str) -> float:
    """Returns the binary64 whose 16 hexadecimal digits text holds."""
    return struct.unpack(">d", bytes.fromhex(text))[0]


def reveal(n: int, command: List[str], rng: random.Random) -> Tuple[int, Dict[Any, Any]]:
    """Returns (the number of requests, the tree as nested tuples) for the routine."""
    routine = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1 << 20)
    requests_made = 0
    pending = [list(range(n))]  # the value sets still to split, each a subtree
    trees = {}
    order = []
    while pending:
        round_sets, pending = pending, []
        requests, plan = [], []
        for values in round_sets:
            if len(values) == 1:
                continue
            pivot = values[rng.randrange(len(values))]
            others = [v for v in values if v != pivot]
            plan.append((tuple(values), pivot, others))
            requests += [f"{n} {min(pivot, o)}={PLUS} {max(pivot, o)}={MINUS}" for o in others]
        requests_made += len(requests)
        # Written by a thread while the answers are read: both pipes stay flowing.
        writer = threading.Thread(target=write_all, args=(routine, requests))
        writer.start()
        answers = [bits_to_float(routine.stdout.readline().strip()) for _ in requests]
        writer.join()
        at = 0
        for values, pivot, others in plan:
            groups = {}
            for o in others:
                groups.setdefault(n - int(answers[at]), []).append(o)
                at += 1
            trees[values] = (pivot, [groups[size] for size in sorted(groups)])
            order.append(values)
            pending += [g for g in groups.values()]
    routine.stdin.close()
    routine.wait()
    return requests_made, trees


class UsageParser(argparse.ArgumentParser):
    """An argument parser whose complaint is one line on standard error, status 2."""

    def error(self, message: str) -> NoReturn:
        sys.stderr.write(f"{self.prog}: {message} (usage: {self.prog} N COMMAND [ARG...])\n")
        sys.exit(2)


def main(argv: List[str]) -> int:
    """Reveals the routine's tree over N values and prints the requests and seconds it took."""
    parser = UsageParser(prog="bench/reveal_reference.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("n", metavar="N", type=int, help="values in each request")
    parser.add_argument("command", metavar="COMMAND", nargs=argparse.REMAINDER,
                        help="the routine's adapter and its arguments")
    args = parser.parse_args(argv[1:])
    if not args.command:
        parser.error("the following arguments are required: COMMAND")
    n = args.n
    started = time.monotonic()
    requests, _ = reveal(n, args.command, random.Random(1))
    print(f"requests {requests} seconds {time.monotonic() - started:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
