"""Requests per second through an adapter: masked requests of one size, pipelined."""

import random
import time
from typing import List, Tuple

from .models import Model, masked_items
from .session import Exchange, bits, request_line


def masked_batch(n: int, count: int, rng: random.Random) -> List[Tuple[bytes, Tuple[int, int]]]:
    """Returns count masked requests of size n at random pairs, as (line, (i, j))."""
    pairs = [tuple(rng.sample(range(n), 2)) for _ in range(count)]
    return [(request_line(n, masked_items(i, j)), (i, j)) for i, j in pairs]


def time_batch(command: List[str], model: Model, n: int, count: int,
               rng: random.Random) -> Tuple[float, List[str]]:
    """Starts the adapter, waits for its answer to one request of size n (so that start-up and
    the first allocation are not timed), then times count masked requests written all at once
    until their last answer. Returns (seconds, problems)."""
    batch = masked_batch(n, count, rng)
    exchange = Exchange(command)
    exchange.send([request_line(n, {})], close=False)
    warm = exchange.answers(1)
    exchange.writer.join()
    started = time.perf_counter()
    exchange.send([line for line, _ in batch])
    answers = exchange.answers(count)
    seconds = time.perf_counter() - started
    status, stderr, killed = exchange.finish()
    problems = []
    if len(warm) != 1 or len(answers) != count or status != 0 or stderr or killed:
        problems.append(f"{len(answers)} of {count} answers, status {status}, stderr {stderr!r}")
    for (line, pair), answer in zip(batch, answers):
        expected = {bits(a) for a in model.masked(n, *pair)}
        if answer.rstrip("\n") not in expected:
            problems.append(f"{line.decode().strip()} -> {answer.strip()}, "
                            f"expected {sorted(expected)}")
    return seconds, problems
