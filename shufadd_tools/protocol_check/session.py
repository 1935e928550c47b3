"""Talking to an adapter over the line protocol: requests written all at once by one thread
while the answers are read by another, and the answers checked against a model."""

import math
import random
import struct
import subprocess
import threading
from typing import List, Optional, Sequence, Set, Tuple

from .models import Items, Model, masked_items

# A planned request: its n, its items, and the masked pair (i, j) it cancels, or None.
Request = Tuple[int, Items, Optional[Tuple[int, int]]]
# Seconds a whole batch may take before the adapter is killed and the batch failed.
BATCH_TIMEOUT = 300
# Exponents of the random values: wide enough that every tree rounds differently, narrow
# enough that no sum of them overflows or loses everything to one value.
RANDOM_EXPONENTS = (-30, 30)
# Bits of a binary64 significand below its leading 1.
FRACTION_BITS = 52
# Above this n, a random-valued request sets some of its values (the rest stay 1.0).
ALL_RANDOM_UP_TO = 256
# Most random values a request with larger n sets.
MAX_RANDOM_ITEMS = 64
# Share of the items of a weighted request that give a weight (the others' weight is 1.0).
WEIGHTED_SHARE = 0.9
# Share of each size's requests that are masked: the rest carry random values.
MASKED_SHARE = 0.75
# The sizes every check covers: every n up to 40, then the edges of the known trees' blocks
# (8, 16, 128, numpy's chunk of 8192) and OpenBLAS's thread threshold of 10000.
DEFAULT_SIZES = list(range(41)) + [63, 64, 65, 100, 127, 128, 129, 136, 255, 256, 257,
                                   1000, 1024, 1031, 8191, 8192, 8193, 10000, 20000]


def bits(x: float) -> str:
    """Returns the 16 lower-case hexadecimal digits of binary64 x's bit pattern."""
    return struct.pack(">d", x).hex()


def item_text(index: int, value) -> str:
    """Returns one item of a request line: " INDEX=HEX", or " INDEX=HEX*HEX" for a value and its
    weight."""
    if isinstance(value, tuple):
        return f" {index}={bits(value[0])}*{bits(value[1])}"
    return f" {index}={bits(value)}"


def request_line(n: int, items: Items) -> bytes:
    """Returns the protocol line asking for the sum of n values with these items."""
    return (str(n) + "".join(item_text(i, v) for i, v in sorted(items.items())) + "\n").encode()


def random_value(rng: random.Random) -> float:
    """Returns a random finite binary64 of random sign and exponent in RANDOM_EXPONENTS."""
    significand = 1 + rng.getrandbits(FRACTION_BITS) / 2 ** FRACTION_BITS
    value = math.ldexp(significand, rng.randint(*RANDOM_EXPONENTS))
    return -value if rng.getrandbits(1) else value


def masked_pairs(n: int, count: int, rng: random.Random) -> List[Tuple[int, int]]:
    """Returns count pairs (i, j), i != j, of values below n: every ordered pair when there are
    few enough, else both ends and the first and last neighbours, then random pairs."""
    if n < 2:
        return []
    if n * (n - 1) <= count:
        return [(i, j) for i in range(n) for j in range(n) if i != j]
    pairs = [(0, n - 1), (n - 1, 0), (0, 1), (n - 2, n - 1)]
    while len(pairs) < count:
        pairs.append(tuple(rng.sample(range(n), 2)))
    return pairs


def random_items(n: int, rng: random.Random, every: bool = False) -> Items:
    """Returns the items of a random-valued request: every value for small n or when every
    is set, else a few."""
    if every or n <= ALL_RANDOM_UP_TO:
        return {i: random_value(rng) for i in range(n)}
    chosen = rng.sample(range(n), rng.randint(1, MAX_RANDOM_ITEMS))
    return {i: random_value(rng) for i in chosen}


def weighted_items(n: int, rng: random.Random) -> Items:
    """Returns the items of a request of random values and weights: every value for small n, else
    a few, some of them without a weight."""
    chosen = range(n) if n <= ALL_RANDOM_UP_TO else rng.sample(range(n), rng.randint(1, MAX_RANDOM_ITEMS))
    return {i: (random_value(rng), random_value(rng)) if rng.random() < WEIGHTED_SHARE else random_value(rng)
            for i in chosen}


def plan(sizes: Sequence[int], total: int, rng: random.Random, products: bool = False) -> List[Request]:
    """Returns about total requests over sizes, as (n, items, masked pair or None): for each
    size all ones once, then masked and random-valued requests, the first of those setting
    every value (a line of n items, hundreds of kilobytes for the largest n); with products,
    half the random-valued ones give weights too."""
    if products:
        requests = plan(sizes, total, rng)
        return [(n, weighted_items(n, rng) if pair is None and items and k % 2 == 0 else items, pair)
                for k, (n, items, pair) in enumerate(requests)]
    per_size = max(2, total // len(sizes))
    requests = []
    for n in sizes:
        requests.append((n, {}, None))
        pairs = masked_pairs(n, int(per_size * MASKED_SHARE), rng)
        requests += [(n, masked_items(i, j), (i, j)) for i, j in pairs]
        requests += [(n, random_items(n, rng, every=k == 0), None)
                     for k in range(per_size - 1 - len(pairs))]
    return requests


class Exchange:
    """One run of an adapter: input written by a thread, answers and standard error read."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.stderr = b""
        self.timer = threading.Timer(BATCH_TIMEOUT, self.process.kill)
        self.timer.start()
        self.stderr_reader = threading.Thread(target=self._read_stderr)
        self.stderr_reader.start()
        self.writer = None

    def _read_stderr(self):
        self.stderr = self.process.stderr.read()

    def send(self, lines: List[bytes], close: bool = True) -> None:
        """Writes lines from a thread of their own, closing the input after them if close."""
        def write():
            try:
                self.process.stdin.write(b"".join(lines))
                self.process.stdin.flush()
                if close:
                    self.process.stdin.close()
            except BrokenPipeError:
                pass  # the adapter stopped reading: its status and stderr tell why
        self.writer = threading.Thread(target=write)
        self.writer.start()

    def answers(self, count: Optional[int] = None) -> List[str]:
        """Returns the next count answer lines (all of them when None) as text, fewer at EOF."""
        lines = []
        while count is None or len(lines) < count:
            line = self.process.stdout.readline()
            if not line:
                break
            lines.append(line.decode("ascii", "replace"))
        return lines

    def finish(self) -> Tuple[int, str, bool]:
        """Closes the input, waits for the adapter; returns (status, stderr text, killed)."""
        if self.writer:
            self.writer.join()
        if not self.process.stdin.closed:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
        self.process.stdout.read()
        status = self.process.wait()
        self.stderr_reader.join()
        killed = not self.timer.is_alive()
        self.timer.cancel()
        return status, self.stderr.decode("utf-8", "replace"), killed


def allowed(model: Model, request: Request) -> Set[str]:
    """Returns the answers model allows for one planned request, as bit pattern text."""
    n, items, pair = request
    answers = model.masked(n, *pair) if pair else model.expected(n, items)
    return {bits(a) for a in answers}


def describe(line: bytes, limit: int = 80) -> str:
    """Returns a request line shortened for a message."""
    text = line.decode().rstrip("\n")
    return text if len(text) <= limit else text[:limit] + "..."


def check_batch(command: List[str], model: Model, requests: List[Request]) -> List[str]:
    """Runs the adapter on all requests pipelined; returns a list of problems (empty if every
    answer is right and the adapter ended cleanly)."""
    lines = [request_line(n, items) for n, items, _ in requests]
    exchange = Exchange(command)
    exchange.send(lines)
    answers = exchange.answers()
    status, stderr, killed = exchange.finish()
    problems = []
    if killed:
        problems.append(f"killed after {BATCH_TIMEOUT} s without finishing")
    if status != 0 or stderr:
        problems.append(f"ended with status {status} and stderr {stderr.strip()!r}")
    if len(answers) != len(requests):
        problems.append(f"gave {len(answers)} answers to {len(requests)} requests")
    for line, request, answer in zip(lines, requests, answers):
        expected = allowed(model, request)
        if answer.rstrip("\n") not in expected or not answer.endswith("\n"):
            problems.append(f"{describe(line)} -> {answer.strip()!r}, expected "
                            + " or ".join(sorted(expected)))
    return problems
