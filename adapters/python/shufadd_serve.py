"""The Python adapter of the `shufadd reveal` line protocol (adapters/README.md).

Plug a routine in with serve(), which hands it a read-only numpy float64 array of the request's
values:

    import sys
    from shufadd_serve import serve
    sys.exit(serve(lambda values: my_sum(values)))

or run this file with the name of a routine it knows: python3 shufadd_serve.py numpy.sum
"""

import argparse
import errno
import io
import math
import os
import re
import struct
import sys
import time
from typing import Any, BinaryIO, Callable, List, NoReturn, Optional

import numpy

# A routine served: a function of a float64 array giving its sum.
Routine = Callable[[numpy.ndarray], Any]

# The largest N a request may ask for: 2^27 values (1 GiB of float64); more is taken for a
# mistake rather than allocated, as in the C adapter.
MAX_COUNT = 1 << 27
# The longest request line accepted, in bytes.
MAX_LINE_BYTES = 1 << 30
# Bytes asked of standard input at a time.
READ_BYTES = 1 << 16
# How long answers may wait before the next call of the routine, in seconds: they are written
# before it once the oldest has waited this long or the last call took as long, so that a slow
# routine's answers arrive while it works through a long run of requests.
FLUSH_SECONDS = 0.1
# The variable that sets the offset of the values in their buffer, in values, and its most: with
# it, the buffer starts at a multiple of BUFFER_ALIGNMENT bytes and the values that many values
# after (0: aligned); without it, they start where numpy puts them.
OFFSET_VARIABLE = "SHUFADD_OFFSET"
MAX_OFFSET = 511
BUFFER_ALIGNMENT = 64
# How much of a bad line its message quotes.
QUOTED_BYTES = 48
# A whole well-formed request, and one of its items.
REQUEST = re.compile(rb"([0-9]+)((?: [0-9]+=[0-9a-fA-F]{16})*)")
ITEM = re.compile(rb" ([0-9]+)=([0-9a-fA-F]{16})")
# The ways a line can go wrong, tried in order on a line REQUEST does not match: the pattern a
# correct line matches up to that point | what the message says was expected.
EXPECTATIONS = [
    (rb"[0-9]", "the count N in decimal digits first"),
    (rb"[0-9]+(?: [0-9]+=[0-9a-fA-F]{16})*(?: |$)", "a single space before each INDEX=HEX item"),
    (rb"[0-9]+(?: [0-9]+=[0-9a-fA-F]{16})* [0-9]+=", "INDEX=HEX items, INDEX in decimal digits"),
]
EXPECTED_LAST = "16 hexadecimal digits after each '='"


class Refusal(Exception):
    """A request or a failure that ends the adapter with status 1; its text is the message."""


class WriteFailure(Refusal):
    """Standard output refused the answers: nothing more can be written there."""


# What numpy says, in part, when something writes to an array that is not writeable.
READ_ONLY_MARK = "read-only"


def quoted(line: bytes) -> str:
    """Returns the start of line as printable text for a message."""
    head = "".join(chr(c) if 32 <= c < 127 else "?" for c in line[:QUOTED_BYTES])
    return head + ("..." if len(line) > QUOTED_BYTES else "")


def what_is_wrong(line: bytes) -> str:
    """Returns what a malformed request line lacks, for the message."""
    for prefix, expected in EXPECTATIONS:
        if not re.match(prefix, line):
            return expected
    return EXPECTED_LAST


def routine_name(routine: Routine) -> str:
    """Returns how a message names routine: its module and qualified name where it has them."""
    name = getattr(routine, "__qualname__", None) or getattr(routine, "__name__", None)
    if name is None:
        return repr(routine)
    module = getattr(routine, "__module__", None)
    return f"{module}.{name}" if module and module not in ("__main__", "builtins") else name


class Server:
    """The state kept between requests: the values (1.0 outside a request), read-only but while
    the adapter itself sets and restores them, and the routine, which only ever sees them so."""

    def __init__(self, routine: Routine, name: str, offset: Optional[int] = None):
        self.routine = routine
        self.name = name
        self.offset = offset
        self.values = self.read_only(self.ones(1))
        self.request = 0

    def ones(self, n: int) -> numpy.ndarray:
        """Returns n ones, OFFSET values after a BUFFER_ALIGNMENT-byte boundary when there is an
        offset (a view of a larger array, which stays writeable)."""
        if self.offset is None:
            return numpy.ones(n)
        spare = BUFFER_ALIGNMENT // 8
        block = numpy.ones(n + self.offset + spare)
        skip = (-block.ctypes.data % BUFFER_ALIGNMENT) // 8
        return block[skip + self.offset:skip + self.offset + n]

    @staticmethod
    def read_only(values: numpy.ndarray) -> numpy.ndarray:
        """Returns values, made read-only (so is every view of them the routine is handed)."""
        values.setflags(write=False)
        return values

    def answer(self, line: bytes) -> bytes:
        """Returns the answer line to request line (without its newline); raises Refusal."""
        self.request += 1
        match = REQUEST.fullmatch(line)
        if match is None:
            raise Refusal(f"request {self.request} is malformed: expected {what_is_wrong(line)}, "
                          f"in \"{quoted(line)}\"")
        n = int(match.group(1))
        if n > MAX_COUNT:
            raise Refusal(f"request {self.request}: N = {quoted(match.group(1))} is more than the "
                          f"{MAX_COUNT} values accepted")
        if n > len(self.values):
            try:
                self.values = self.read_only(self.ones(n))
            except MemoryError:
                raise Refusal(f"request {self.request}: cannot allocate {n} values") from None
        self.values.setflags(write=True)
        try:
            changed = self.set_items(n, match.group(2))
        finally:
            self.values.setflags(write=False)
        try:
            total = float(self.routine(self.values[:n]))
        except ValueError as error:
            if READ_ONLY_MARK not in str(error):
                raise self.failure(error) from None
            raise Refusal(f"request {self.request}: {self.name} wrote to its values, which are "
                          f"read-only (the adapter keeps them for the next requests): "
                          f"{error}") from None
        except Exception as error:  # the routine's own failure, reported as one line
            raise self.failure(error) from None
        finally:
            self.values.setflags(write=True)
            self.values[changed] = 1.0
            self.values.setflags(write=False)
        return struct.pack(">d", total).hex().encode() + b"\n"

    def failure(self, error: Exception) -> Refusal:
        """Returns the refusal that reports the routine's own error."""
        return Refusal(f"request {self.request}: the routine failed: {type(error).__name__}: {error}")

    def set_items(self, n: int, items: bytes) -> List[int]:
        """Sets the values the items of a request of size n give; returns their indexes."""
        changed = []
        for item in ITEM.finditer(items):
            index = int(item.group(1))
            if index >= n:
                raise Refusal(f"request {self.request}: index {quoted(item.group(1))} is out of "
                              f"range for N = {n}")
            bits = struct.pack(">Q", int(item.group(2), 16))
            self.values[index] = struct.unpack(">d", bits)[0]
            changed.append(index)
        return changed


def offset_asked() -> Optional[int]:
    """Returns the offset SHUFADD_OFFSET asks for, or None when it is not set; raises Refusal
    when it is not a number of values from 0 to MAX_OFFSET."""
    text = os.environ.get(OFFSET_VARIABLE)
    if text is None:
        return None
    digits = text.lstrip("0") or "0"
    if not re.fullmatch(r"[0-9]+", text) or len(digits) > len(str(MAX_OFFSET)) or int(digits) > MAX_OFFSET:
        raise Refusal(f"{OFFSET_VARIABLE}={quoted(text.encode(errors='replace'))} is not an offset in values "
                      f"from 0 to {MAX_OFFSET}")
    return int(text)


def reason(error: OSError) -> str:
    """Returns why an operating system call failed, as the C adapter words it."""
    return error.strerror or str(error)


def read_chunk(stdin: Optional[io.BufferedReader]) -> bytes:
    """Returns the next bytes of standard input, empty at its end; stdin is None when standard
    input was closed. Raises Refusal when it cannot be read."""
    try:
        if stdin is None:
            raise OSError(errno.EBADF, os.strerror(errno.EBADF))
        return stdin.read1(READ_BYTES)
    except OSError as error:
        raise Refusal(f"cannot read the requests: {reason(error)}") from None


def write_answers(stdout: Optional[BinaryIO], answers: bytes) -> None:
    """Writes answers out (nothing when there are none, like the C adapter); stdout is None
    when standard output was closed. Raises WriteFailure when they cannot be written."""
    if not answers:
        return
    try:
        if stdout is None:
            raise OSError(errno.EBADF, os.strerror(errno.EBADF))
        stdout.write(answers)
        stdout.flush()
    except OSError as error:
        discard_output(stdout)
        raise WriteFailure(f"cannot write the answers: {reason(error)}") from None


def discard_output(stdout: Optional[BinaryIO]) -> None:
    """Points standard output, which refused answers, at nothing, so that the interpreter's own
    flush at exit adds no second message about the answers left in its buffer."""
    if stdout is None:
        return
    nothing = os.open(os.devnull, os.O_WRONLY)
    os.dup2(nothing, stdout.fileno())
    os.close(nothing)


def deliver_before_failing(stdout: Optional[BinaryIO], answers: List[bytes]) -> None:
    """Writes out the answers made before a refused request; a failure to is not what the
    refusal's message is about, and is left unsaid."""
    try:
        write_answers(stdout, b"".join(answers))
    except WriteFailure:
        pass


def answer_input(server: Server, stdin: Optional[io.BufferedReader], stdout: Optional[BinaryIO]) -> None:
    """Answers every line of stdin in order, a last one without a newline too, writing the
    answers out whenever the input read so far is used up, and before a call once the oldest
    unwritten one has waited FLUSH_SECONDS or the last call took as long; raises Refusal."""
    pending, pending_bytes = [], 0
    while True:
        chunk = read_chunk(stdin)
        if not chunk:
            break
        lines = chunk.split(b"\n")
        if len(lines) > 1 and pending:
            lines[0] = b"".join(pending) + lines[0]
            pending, pending_bytes = [], 0
        answers = []
        try:
            oldest = last_call = 0.0
            for line in lines[:-1]:
                start = time.monotonic()
                if answers and (start - oldest >= FLUSH_SECONDS or last_call >= FLUSH_SECONDS):
                    write_answers(stdout, b"".join(answers))
                    answers = []
                if not answers:
                    oldest = start
                answers.append(server.answer(line))
                last_call = time.monotonic() - start
        except Refusal:
            deliver_before_failing(stdout, answers)
            raise
        write_answers(stdout, b"".join(answers))
        if lines[-1]:
            pending.append(lines[-1])
            pending_bytes += len(lines[-1])
            if pending_bytes > MAX_LINE_BYTES:
                raise Refusal(f"request {server.request + 1}: its line is longer than "
                              f"{MAX_LINE_BYTES} bytes")
    if pending:
        write_answers(stdout, server.answer(b"".join(pending)))


def serve(routine: Routine, program: Optional[str] = None, name: Optional[str] = None) -> int:
    """Answers the requests on standard input with routine(values) until the input ends, where
    values is a read-only float64 array of the request's N values (the adapter reuses it).
    Returns 0 then, or 1 after one line on standard error naming the problem (a bad request,
    memory, the routine raising or writing to its values, standard input or output closed or
    failing); program names the adapter in that line (the script's name by default), name the
    routine (its module and qualified name by default)."""
    program = program or os.path.basename(sys.argv[0]) or "shufadd_serve"
    stdin = sys.stdin.buffer if sys.stdin is not None else None
    stdout = sys.stdout.buffer if sys.stdout is not None else None
    try:
        answer_input(Server(routine, name or routine_name(routine), offset_asked()), stdin, stdout)
        return 0
    except Refusal as refusal:
        if sys.stderr is not None:
            sys.stderr.write(f"{program}: {refusal}\n")
            sys.stderr.flush()
        return 1


def dot_with_ones() -> Routine:
    """Returns a routine giving numpy.dot of the values with a vector of ones kept between
    calls (a product by 1.0 is exact, so the answer shows how the dot product adds)."""
    ones = numpy.ones(1)

    def dot(values: numpy.ndarray) -> float:
        nonlocal ones
        if len(values) > len(ones):
            ones = numpy.ones(len(values))
        return numpy.dot(values, ones[:len(values)])

    return dot


# numpy's buffer for the reductions that buffer: a quarter of its default 8192 elements.
SMALL_BUFFER = 2048


def sum_with_small_buffer() -> Routine:
    """Returns numpy.sum after numpy.setbufsize(SMALL_BUFFER): the buffered chunks it sums
    pairwise, then adds, are that long."""
    numpy.setbufsize(SMALL_BUFFER)
    return numpy.sum


def torch_routine(name: str) -> Routine:
    """Returns the torch routine named (torch is imported when asked for): torch.sum of the
    values, torch.dot with a vector of ones, or torch.matmul of the values as a 1 × N matrix by
    an N × 1 matrix of ones."""
    import torch

    ones = torch.ones(1, dtype=torch.float64)

    def ones_for(count: int) -> Any:
        nonlocal ones
        if count > len(ones):
            ones = torch.ones(count, dtype=torch.float64)
        return ones[:count]

    def routine(values: numpy.ndarray) -> float:
        v = torch.from_numpy(numpy.array(values))
        if name == "torch.sum":
            return v.sum().item()
        if name == "torch.dot":
            return torch.dot(v, ones_for(len(v))).item()
        return torch.matmul(v.view(1, -1), ones_for(len(v)).view(-1, 1)).item()

    return routine


def numba_fastmath_sum() -> Routine:
    """Returns numpy.sum compiled by numba with fastmath=True (numba is imported when asked
    for)."""
    import numba

    @numba.njit(fastmath=True)
    def fast_sum(values: numpy.ndarray) -> float:
        return numpy.sum(values)

    return fast_sum


# The routines made when asked for: they import a library of their own or change numpy's state.
MADE_WHEN_ASKED = {
    "numpy.sum-setbufsize-2048": sum_with_small_buffer,
    "torch.sum": lambda: torch_routine("torch.sum"),
    "torch.dot": lambda: torch_routine("torch.dot"),
    "torch.matmul": lambda: torch_routine("torch.matmul"),
    "numba.sum-fastmath": numba_fastmath_sum,
}

# The routines this file serves by name.
ROUTINES = {
    "numpy.sum": numpy.sum,
    "numpy.add.reduce": numpy.add.reduce,
    "math.fsum": lambda values: math.fsum(values.tolist()),
    "sum": lambda values: sum(values.tolist()),
    "numpy.dot": dot_with_ones(),
    **{name: None for name in MADE_WHEN_ASKED},  # made when asked for (MADE_WHEN_ASKED)
}
# The status of a usage error.
USAGE = 2


class UsageParser(argparse.ArgumentParser):
    """An argument parser whose complaint is the one usage line naming the routines, status 2."""

    def error(self, message: str) -> NoReturn:
        sys.stderr.write(f"usage: {self.prog} ROUTINE, one of: {', '.join(ROUTINES)}\n")
        sys.exit(USAGE)


def main(argv: List[str]) -> int:
    """Serves the routine argv[1] names; returns the exit status."""
    parser = UsageParser(prog=os.path.basename(argv[0]), add_help=False)
    parser.add_argument("routine")
    name = parser.parse_args(argv[1:]).routine
    if name not in ROUTINES:
        parser.error(f"no routine {name}")
    routine = ROUTINES[name] or MADE_WHEN_ASKED[name]()
    return serve(routine, name=name)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
