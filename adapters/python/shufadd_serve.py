"""The Python adapter of the `shufadd reveal` line protocol (adapters/README.md).

Plug a routine in with serve(), which hands it a read-only numpy array of the request's values
(float64 unless dtype says float32 or float16; bfloat16 values come as their uint16 bit patterns):

    import sys
    from shufadd_serve import serve
    sys.exit(serve(lambda values: my_sum(values)))

or run this file with the name of a routine it knows: python3 shufadd_serve.py [--dtype D] numpy.sum

A routine of products (a dot product) is served with serve(routine, products=True), or as
python3 shufadd_serve.py --products numpy.dot: it is handed the values and their weights, two
read-only arrays of the same dtype, the items INDEX=HEX*HEX of a request giving a value and its
weight (every weight not given 1.0). Served as a plain sum, a routine refuses a weighted item.
"""

import argparse
import errno
import io
import math
import os
import re
import sys
import time
from typing import Any, BinaryIO, Callable, List, NoReturn, Optional, Tuple, Union

import numpy

# A routine served: a function of a values' array giving its sum (of the values' and the
# weights' arrays, for a routine of products).
Routine = Callable[..., Any]

# The values' formats served, by name: (numpy dtype the routine is handed, unsigned dtype of the
# same width holding the bit patterns, bit pattern of 1.0).
DTYPES = {
    "float64": (numpy.float64, numpy.uint64, 0x3FF0000000000000),
    "float32": (numpy.float32, numpy.uint32, 0x3F800000),
    "float16": (numpy.float16, numpy.uint16, 0x3C00),
    "bfloat16": (numpy.uint16, numpy.uint16, 0x3F80),  # no numpy bfloat16: the bit patterns
}
# Hexadecimal digits of an x87 extended answer (numpy.longdouble on x86), and its bytes.
X87_DIGITS = 20
X87_BYTES = 10
# Significand bits after the leading one in an x87 extended number, as numpy.finfo tells them.
X87_FRACTION_BITS = 63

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
# Items from which a request's values are set all at once (set_many_items), and the most
# digits of an INDEX read so (more, as leading zeros may make, are read one by one).
MANY_ITEMS = 64
MAX_INDEX_DIGITS = 18
# The bytes that are decimal digits, and hexadecimal ones, as tables indexed by byte.
IS_DIGIT = numpy.array([chr(b) in "0123456789" for b in range(256)])
IS_HEX = numpy.array([chr(b) in "0123456789abcdefABCDEF" for b in range(256)])
# How much of a bad line its message quotes.
QUOTED_BYTES = 48


class Grammar:
    """The request lines of one width of HEX: a request's head (N and a `*=` fill), its items, one
    item, and the ways a line can go wrong, tried in order on a line that is no request (the
    pattern a correct line matches up to that point | what the message says was expected)."""

    def __init__(self, digits: int, products: bool = False):
        hex_value = b"[0-9a-fA-F]{%d}" % digits
        # A weight after a value, "*HEX" (routines of products only): kept as a group of item, empty
        # where none is given or taken.
        weight = b"(?:\\*" + hex_value + b")?" if products else b""
        weight_group = b"(?:\\*(" + hex_value + b"))?" if products else b"()"
        items = b"(?: \\*=" + hex_value + b")?(?: [0-9]+=" + hex_value + weight + b")*"
        self.digits = digits
        self.head = re.compile(b"([0-9]+)(?: \\*=(" + hex_value + b"))?")
        self.items = re.compile(b"(?: [0-9]+=" + hex_value + weight + b")*")
        self.item = re.compile(b" ([0-9]+)=(" + hex_value + b")" + weight_group)
        # An item with a weight, which a routine of no products refuses.
        self.weighted = re.compile(b" ([0-9]+)=" + hex_value + b"\\*")
        self.expectations = [
            (rb"[0-9]", "the count N in decimal digits first"),
            (rb"(?![0-9]+ \*=)|[0-9]+ \*=" + hex_value + rb"(?: |$)", f"{digits} hexadecimal digits after '*='"),
            (rb"[0-9]+" + items + rb"(?: |$)", "a single space before each INDEX=HEX item"),
            (rb"[0-9]+" + items + rb" [0-9]+=", "INDEX=HEX items, INDEX in decimal digits"),
        ]
        self.expected_last = f"{digits} hexadecimal digits after each '='" + (" and each '*'" if products else "")

    def item_marks(self, items: bytes) -> Optional[Tuple[numpy.ndarray, ...]]:
        """Returns the text of items as bytes, the positions of its spaces and of its '=', and the
        digits of every HEX one after the other, when it is one or more items " INDEX=HEX" (as
        self.items matches them, but at once); else None."""
        text = numpy.frombuffer(items, dtype=numpy.uint8)
        is_space, is_equals = text == ord(" "), text == ord("=")
        spaces = numpy.flatnonzero(is_space)
        equals = numpy.flatnonzero(is_equals)
        if len(equals) == 0 or len(spaces) != len(equals) or spaces[0] != 0:
            return None
        ends = numpy.append(spaces[1:], len(text))  # where each item ends
        if (ends - equals != self.digits + 1).any() or (equals - spaces < 2).any():
            return None  # the spaces and '=' alternate: an INDEX between, a HEX after each '='
        # As they alternate, the spaces so far less the '=' so far are 1 in an INDEX, 0 in a HEX:
        # the bytes are sorted in one pass each (a request may list millions of items).
        in_index = numpy.cumsum(is_space.view(numpy.int8) - is_equals.view(numpy.int8), dtype=numpy.int8).view(bool)
        hex_digits = text[~in_index & ~is_equals]  # every HEX's digits, one after the other
        # uint8 arithmetic wraps: (c - ord("0")) < 10 holds for the decimal digits alone.
        decimal = (text - ord("0")) < 10
        lowered = hex_digits | 0x20  # "A" to "F" as "a" to "f"; no other byte becomes a hex letter
        if not (((hex_digits - ord("0")) < 10) | ((lowered - ord("a")) < 6)).all():
            return None
        if not (decimal | ~in_index | is_space).all():
            return None
        return text, spaces, equals, hex_digits

    def what_is_wrong(self, line: bytes) -> str:
        """Returns what a malformed request line lacks, for the message."""
        for prefix, expected in self.expectations:
            if not re.match(prefix, line):
                return expected
        return self.expected_last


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


def routine_name(routine: Routine) -> str:
    """Returns how a message names routine: its module and qualified name where it has them."""
    name = getattr(routine, "__qualname__", None) or getattr(routine, "__name__", None)
    if name is None:
        return repr(routine)
    module = getattr(routine, "__module__", None)
    return f"{module}.{name}" if module and module not in ("__main__", "builtins") else name


def answer_digits(total: Any) -> bytes:
    """Returns the hexadecimal digits of total's bit pattern in its own format: 4 for float16 and
    bfloat16, 8 for float32, 16 for float64 (and a Python float), 20 for an x87 long double."""
    digits = SCALAR_DIGITS.get(type(total))
    if digits is not None:  # numpy's own scalars, the answers of most routines, read at once
        return b"%0*x" % (digits, int.from_bytes(total.tobytes(), sys.byteorder))
    if type(total).__module__.startswith("torch"):
        return torch_digits(total)
    value = numpy.asarray(total)
    if value.dtype == numpy.longdouble and numpy.finfo(numpy.longdouble).nmant == X87_FRACTION_BITS:
        return b"%020x" % int.from_bytes(value.tobytes()[:X87_BYTES], "little")
    if value.dtype not in (numpy.float16, numpy.float32):
        value = numpy.float64(value)
    unsigned = {2: numpy.uint16, 4: numpy.uint32, 8: numpy.uint64}[value.dtype.itemsize]
    return b"%0*x" % (2 * value.dtype.itemsize, int(value.view(unsigned)))


# The hexadecimal digits of the answers that are numpy scalars of these types, their bytes in
# the machine's order.
SCALAR_DIGITS = {numpy.float16: 4, numpy.float32: 8, numpy.float64: 16}


def answer_line(result: Any) -> bytes:
    """Returns the digits of a routine's result: one total, or several separated by single spaces
    when it gives a list, a tuple or an array of more than one (a row of a product, every rank's
    result of a reduction)."""
    if type(result) in SCALAR_DIGITS:
        return answer_digits(result)
    if isinstance(result, (list, tuple)):
        return b" ".join(answer_digits(total) for total in result)
    if type(result).__module__.startswith("torch") and result.numel() > 1:
        return b" ".join(torch_digits(total) for total in result.reshape(-1))
    if isinstance(result, numpy.ndarray) and result.size > 1:
        return b" ".join(answer_digits(total) for total in result.reshape(-1))
    return answer_digits(result)


def torch_digits(total: Any) -> bytes:
    """Returns the digits of a torch tensor's one value in its own format."""
    import torch  # only a torch routine's answer brings torch here
    signed = {2: torch.int16, 4: torch.int32, 8: torch.int64}[total.element_size()]
    bits = int(total.reshape(()).view(signed).item()) & ((1 << (8 * total.element_size())) - 1)
    return b"%0*x" % (2 * total.element_size(), bits)


class Server:
    """The state kept between requests: the values' bit patterns (the fill, 1.0 unless a
    request's `*=` says another, outside a request), which the adapter sets and restores, and the
    routine, which only ever sees them through a read-only view."""

    def __init__(self, routine: Routine, name: str, dtype: str = "float64", offset: Optional[int] = None,
                 products: bool = False):
        self.routine = routine
        self.name = name
        self.offset = offset
        self.products = products
        self.values_dtype, self.bits_dtype, self.one = DTYPES[dtype]
        self.grammar = Grammar(2 * numpy.dtype(self.bits_dtype).itemsize, products)
        # The bit patterns of a HEX, most significant byte first, as bytes.fromhex gives them.
        self.big_endian_bits = numpy.dtype(self.bits_dtype).newbyteorder(">")
        self.fill = self.one
        self.make_values(1)
        self.request = 0

    def filled(self, n: int, fill: Optional[int] = None) -> numpy.ndarray:
        """Returns n bit patterns, each fill (the values' fill by default), OFFSET values after a
        BUFFER_ALIGNMENT-byte boundary when there is an offset (a view of a larger array)."""
        fill = self.fill if fill is None else fill
        if self.offset is None:
            return numpy.full(n, fill, dtype=self.bits_dtype)
        size = numpy.dtype(self.bits_dtype).itemsize
        block = numpy.full(n + self.offset + BUFFER_ALIGNMENT // size, fill, dtype=self.bits_dtype)
        skip = (-block.ctypes.data % BUFFER_ALIGNMENT) // size
        return block[skip + self.offset:skip + self.offset + n]

    def make_values(self, n: int) -> None:
        """Makes n bit patterns of the fill, writeable by the adapter, and the read-only view of
        them as values the routine is handed (so is every view of that view)."""
        self.bits = self.filled(n)
        self.values = self.bits.view(self.values_dtype)
        self.values.setflags(write=False)
        self.handed = self.values[:0]  # the view handed for the last request's N
        if self.products:  # the weights' bit patterns, each 1.0 between requests, and their view
            weight_bits = self.filled(n, self.one)
            if hasattr(self, "weight_bits"):
                weight_bits[:len(self.weight_bits)] = self.weight_bits[:n]
            self.weight_bits = weight_bits
            self.weights = self.weight_bits.view(self.values_dtype)
            self.weights.setflags(write=False)

    def answer(self, line: bytes) -> bytes:
        """Returns the answer line to request line (without its newline); raises Refusal."""
        self.request += 1
        head = self.grammar.head.match(line)
        items = line[head.end():] if head else b""
        many = items.count(b"=") >= MANY_ITEMS and not (self.products and b"*" in items)
        marks = self.grammar.item_marks(items) if many else None
        if head is None or (marks is None and self.grammar.items.fullmatch(items) is None):
            weighted = None if self.products else self.grammar.weighted.search(items)
            if weighted:
                raise Refusal(f"request {self.request}: index {quoted(weighted.group(1))} has a weight "
                              f"(INDEX=HEX*HEX), and this routine takes none")
            raise Refusal(f"request {self.request} is malformed: expected {self.grammar.what_is_wrong(line)}, "
                          f"in \"{quoted(line)}\"")
        n = int(head.group(1))
        if n > MAX_COUNT:
            raise Refusal(f"request {self.request}: N = {quoted(head.group(1))} is more than the "
                          f"{MAX_COUNT} values accepted")
        fill = int(head.group(2), 16) if head.group(2) else self.one
        if n > len(self.bits) or fill != self.fill:
            self.fill = fill
            try:
                self.make_values(max(n, len(self.bits)))
            except MemoryError:
                raise Refusal(f"request {self.request}: cannot allocate {n} values") from None
        if len(self.handed) != n:
            self.handed = self.values[:n]
        changed = self.set_items(n, items, marks)
        try:
            result = self.routine(self.handed, self.weights[:n]) if self.products else self.routine(self.handed)
            digits = answer_line(result)
        except ValueError as error:
            if READ_ONLY_MARK not in str(error):
                raise self.failure(error) from None
            raise Refusal(f"request {self.request}: {self.name} wrote to its values, which are "
                          f"read-only (the adapter keeps them for the next requests): "
                          f"{error}") from None
        except Exception as error:  # the routine's own failure, reported as one line
            raise self.failure(error) from None
        finally:
            self.restore(changed)
        return digits + b"\n"

    def restore(self, changed: Union[List[int], numpy.ndarray]) -> None:
        """Sets the values at the indexes changed to the fill again."""
        if isinstance(changed, list):
            bits, fill = self.bits, self.fill
            for index in changed:  # a few: one at a time is quicker than numpy's indexing
                bits[index] = fill
        else:
            self.bits[changed] = self.fill
        if self.products:
            self.weight_bits[changed] = self.one

    def failure(self, error: Exception) -> Refusal:
        """Returns the refusal that reports the routine's own error."""
        return Refusal(f"request {self.request}: the routine failed: {type(error).__name__}: {error}")

    def out_of_range(self, n: int, index: bytes) -> Refusal:
        """Returns the refusal of an item's index (its text as given) not below n."""
        return Refusal(f"request {self.request}: index {quoted(index)} is out of range for N = {n}")

    def set_items(self, n: int, items: bytes,
                  marks: Optional[Tuple[numpy.ndarray, ...]]) -> Union[List[int], numpy.ndarray]:
        """Sets the values the items of a request of size n give (well-formed: checked before,
        and marked by item_marks when they are many); returns their indexes."""
        if marks is not None:
            changed = self.set_many_items(n, items, *marks)
            if changed is not None:
                return changed
        changed = []
        bits = self.bits
        for index_text, pattern, weight in self.grammar.item.findall(items):
            index = int(index_text)
            if index >= n:
                raise self.out_of_range(n, index_text)
            bits[index] = int(pattern, 16)
            if self.products:
                self.weight_bits[index] = int(weight, 16) if weight else self.one
            changed.append(index)
        return changed

    def set_many_items(self, n: int, items: bytes, text: numpy.ndarray, spaces: numpy.ndarray,
                       equals: numpy.ndarray, hex_digits: numpy.ndarray) -> Optional[numpy.ndarray]:
        """Sets the values of many items at once, as set_items does one by one, from the text of
        the items, the positions of their spaces and '=' and their HEX digits; returns their indexes, or None (and
        sets nothing) for items it leaves to set_items: an index of more than MAX_INDEX_DIGITS
        digits, or an index given twice with different values."""
        lengths = equals - spaces - 1  # each INDEX's digits
        longest = int(lengths.max())
        if longest > MAX_INDEX_DIGITS:
            return None
        indexes = numpy.zeros(len(equals), dtype=numpy.int64)
        for place in range(longest):  # the digits of every INDEX, from the last, at once
            digits = text[numpy.maximum(equals - 1 - place, 0)].astype(numpy.int64) - ord("0")
            indexes += numpy.where(place < lengths, digits, 0) * 10**place
        patterns = numpy.frombuffer(bytes.fromhex(hex_digits.tobytes().decode()), dtype=self.big_endian_bits)
        beyond = indexes >= n
        if beyond.any():
            first = int(numpy.argmax(beyond))
            raise self.out_of_range(n, items[spaces[first] + 1:equals[first]])
        self.bits[indexes] = patterns
        if not numpy.array_equal(self.bits[indexes], patterns):  # an index given twice
            self.bits[indexes] = self.fill
            return None
        return indexes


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


def serve(routine: Routine, program: Optional[str] = None, name: Optional[str] = None,
          dtype: str = "float64", products: bool = False) -> int:
    """Answers the requests on standard input with routine(values) until the input ends, where
    values is a read-only array of the request's N values in dtype (a name of DTYPES; bfloat16
    values as their uint16 bit patterns), which the adapter reuses. Each answer is the bit pattern
    of what the routine returns in its own format (answer_digits).
    Returns 0 then, or 1 after one line on standard error naming the problem (a bad request,
    memory, the routine raising or writing to its values, standard input or output closed or
    failing); program names the adapter in that line (the script's name by default), name the
    routine (its module and qualified name by default). With products, the routine is called as
    routine(values, weights), the weights a second read-only array of the same dtype."""
    program = program or os.path.basename(sys.argv[0]) or "shufadd_serve"
    stdin = sys.stdin.buffer if sys.stdin is not None else None
    stdout = sys.stdout.buffer if sys.stdout is not None else None
    try:
        server = Server(routine, name or routine_name(routine), dtype, offset_asked(), products)
        answer_input(server, stdin, stdout)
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
        if len(values) > len(ones) or ones.dtype != values.dtype:
            ones = numpy.ones(len(values), dtype=values.dtype)
        return numpy.dot(values, ones[:len(values)])

    return dot


# numpy's buffer for the reductions that buffer: a quarter of its default 8192 elements.
SMALL_BUFFER = 2048


def sum_with_small_buffer() -> Routine:
    """Returns numpy.sum after numpy.setbufsize(SMALL_BUFFER): the buffered chunks it sums
    pairwise, then adds, are that long."""
    numpy.setbufsize(SMALL_BUFFER)
    return numpy.sum


def torch_sum(values: numpy.ndarray) -> Any:
    """Returns torch.sum of the values as a tensor of their dtype, in torch's own format: it
    accumulates float16 and bfloat16 in float32 and rounds once."""
    import torch
    return torch.sum(torch_tensor(values))


def matrix_of(values: Any, rows: int) -> Any:
    """Returns the values (a numpy array or a torch tensor) as a rows × (N / rows) matrix, row by
    row; raises ValueError when N is not a multiple of rows."""
    if len(values) % rows:
        raise ValueError(f"{len(values)} values are no matrix of {rows} rows")
    return values.reshape(rows, len(values) // rows)


class Ones:
    """Matrices of ones kept between calls, one per shape and dtype: a product by 1.0 is exact, so
    a product's answers show how it adds."""

    def __init__(self, make: Callable[..., Any]):
        self.make = make
        self.kept: dict = {}

    def of(self, shape: Tuple[int, ...], dtype: Any) -> Any:
        """Returns ones of shape and dtype, made at the first call for them."""
        key = (shape, dtype)
        if key not in self.kept:
            self.kept[key] = self.make(shape, dtype=dtype)
        return self.kept[key]


def numpy_matmul(rows: int, columns: int) -> Routine:
    """Returns numpy.matmul of the values as a rows × K matrix (K = N / rows) by a K × columns
    matrix of ones: its rows × columns outputs, row by row."""
    ones = Ones(numpy.ones)

    def matmul(values: numpy.ndarray) -> numpy.ndarray:
        a = matrix_of(values, rows)
        return numpy.matmul(a, ones.of((a.shape[1], columns), values.dtype))

    return matmul


def torch_routine(name: str, rows: int = 1, columns: int = 1) -> Routine:
    """Returns the torch routine named (torch is imported when asked for), its answer in the
    values' own format: torch.dot of the values with a vector of ones, torch.mv of them as a
    rows × K matrix (K = N / rows) by a vector of K ones (rows outputs), or torch.matmul of them
    as a rows × K matrix by a K × columns matrix of ones (rows × columns outputs, row by row)."""
    import torch

    ones = Ones(torch.ones)

    def routine(values: numpy.ndarray) -> Any:
        v = torch_tensor(values)
        if name == "torch.dot":
            return torch.dot(v, ones.of((len(v),), v.dtype))
        a = matrix_of(v, rows)
        if name == "torch.mv":
            return torch.mv(a, ones.of((a.shape[1],), v.dtype))
        return torch.matmul(a, ones.of((a.shape[1], columns), v.dtype))

    return routine


def numba_fastmath_sum() -> Routine:
    """Returns numpy.sum compiled by numba with fastmath=True (numba is imported when asked
    for)."""
    import numba

    @numba.njit(fastmath=True)
    def fast_sum(values: numpy.ndarray) -> float:
        return numpy.sum(values)

    return fast_sum


# The routines made when asked for, of the product's rows and columns: they import a library of
# their own, change numpy's state or keep ones of the product's shape.
MADE_WHEN_ASKED = {
    "numpy.sum-setbufsize-2048": lambda rows, columns: sum_with_small_buffer(),
    "numpy.matmul": numpy_matmul,
    "torch.dot": lambda rows, columns: torch_routine("torch.dot"),
    "torch.mv": lambda rows, columns: torch_routine("torch.mv", rows),
    "torch.matmul": lambda rows, columns: torch_routine("torch.matmul", rows, columns),
    "numba.sum-fastmath": lambda rows, columns: numba_fastmath_sum(),
}
# The routines that take the product's shape (--rows, --columns).
SHAPED = ("numpy.matmul", "torch.mv", "torch.matmul")

# The routines this file serves by name.
ROUTINES = {
    "numpy.sum": numpy.sum,
    "numpy.add.reduce": numpy.add.reduce,
    "math.fsum": lambda values: math.fsum(values.tolist()),
    "sum": lambda values: sum(values.tolist()),
    "numpy.dot": dot_with_ones(),
    "torch.sum": torch_sum,
    **{name: None for name in MADE_WHEN_ASKED},  # made when asked for (MADE_WHEN_ASKED)
}


def torch_tensor(array: numpy.ndarray) -> Any:
    """Returns a torch tensor of the values of array (bfloat16 for uint16 bit patterns)."""
    import torch  # only torch's routines need it
    if array.dtype == numpy.uint16:
        return torch.from_numpy(array.view(numpy.int16).copy()).view(torch.bfloat16)
    return torch.from_numpy(array.copy())


def torch_product(name: str) -> Routine:
    """Returns torch.dot of the values and weights, or torch.matmul of them as a 1 x N by an
    N x 1 matrix, in torch's own format (torch is imported when asked for)."""
    import torch

    def product(values: numpy.ndarray, weights: numpy.ndarray) -> Any:
        v, w = torch_tensor(values), torch_tensor(weights)
        return torch.dot(v, w) if name == "torch.dot" else torch.matmul(v.view(1, -1), w.view(-1, 1))

    return product


def diagonal_product(name: str, rows: int) -> Routine:
    """Returns numpy.matmul or torch.matmul (torch imported when asked for) of the values as a rows
    × K matrix A (K = N / rows) by the weights as a rows × K matrix W, transposed (copied, so that
    the same product of untransposed matrices runs as by ones): the rows elements of the
    diagonal of A·Wᵀ, element i the sum of row i's values times their weights. The diagonal
    crosses every block of a kernel's tiles."""
    def diagonal(values: numpy.ndarray, weights: numpy.ndarray) -> Any:
        a, w = matrix_of(values, rows), matrix_of(weights, rows)
        if name == "numpy.matmul":
            return numpy.diagonal(numpy.matmul(a, numpy.ascontiguousarray(w.T))).copy()
        import torch
        ta, tw = torch_tensor(a), torch_tensor(w)
        return torch.diagonal(torch.matmul(ta, tw.t().contiguous())).clone()

    return diagonal


# The routines of products this file serves by name (--products): each of two arrays.
PRODUCTS = {
    "numpy.dot": numpy.dot,
    "numpy.matmul": lambda values, weights: numpy.matmul(values.reshape(1, -1), weights.reshape(-1, 1))[0, 0],
    # Python floats: each product rounded to binary64, then added in index order.
    "sum": lambda values, weights: sum(x * w for x, w in zip(values.tolist(), weights.tolist())),
    "torch.dot": None,
    "torch.matmul": None,
}
# The routines of products that take the product's rows (--rows): the diagonal of a square product.
SHAPED_PRODUCTS = ("numpy.matmul", "torch.matmul")
# The status of a usage error.
USAGE = 2


class UsageParser(argparse.ArgumentParser):
    """An argument parser whose complaint is the one usage line naming the routines, status 2."""

    def error(self, message: str) -> NoReturn:
        sys.stderr.write(f"usage: {self.prog} [--dtype {'|'.join(DTYPES)}] [--rows M] [--columns P] ROUTINE, "
                         f"one of: {', '.join(ROUTINES)} (--rows and --columns for {', '.join(SHAPED)}); "
                         f"or --products [--rows M] ROUTINE, one of: {', '.join(PRODUCTS)} (--rows for "
                         f"{', '.join(SHAPED_PRODUCTS)})\n")
        sys.exit(USAGE)


def main(argv: List[str]) -> int:
    """Serves the routine argv[1] names; returns the exit status."""
    parser = UsageParser(prog=os.path.basename(argv[0]), add_help=False)
    parser.add_argument("--dtype", default="float64", choices=list(DTYPES))
    parser.add_argument("--rows", type=int, default=None)
    parser.add_argument("--columns", type=int, default=None)
    parser.add_argument("--products", action="store_true")
    parser.add_argument("routine")
    arguments = parser.parse_args(argv[1:])
    name = arguments.routine
    if name not in (PRODUCTS if arguments.products else ROUTINES):
        parser.error(f"no routine {name}")
    if arguments.dtype == "bfloat16" and not name.startswith("torch."):
        parser.error("bfloat16 values are summed by torch's routines only")
    shape = (arguments.rows, arguments.columns)
    shaped = SHAPED_PRODUCTS if arguments.products else SHAPED
    if (shape != (None, None) and name not in shaped) or (arguments.columns is not None and
                                                          (name == "torch.mv" or arguments.products)):
        parser.error("--rows and --columns shape a product")
    rows, columns = (1 if s is None else s for s in shape)
    if not (1 <= rows <= MAX_COUNT and 1 <= columns <= MAX_COUNT):
        parser.error("a product has from 1 to 2^27 rows and columns")
    if arguments.products:
        shaped_product = arguments.rows is not None
        routine = diagonal_product(name, rows) if shaped_product else PRODUCTS[name] or torch_product(name)
        return serve(routine, name=name, dtype=arguments.dtype, products=True)
    routine = ROUTINES[name] or MADE_WHEN_ASKED[name](rows, columns)
    return serve(routine, name=name, dtype=arguments.dtype)


def exit_at_once(status: int) -> NoReturn:
    """Ends the adapter with status, its standard output and error flushed, without the
    interpreter's teardown of numpy and the other modules, which takes longer than a thousand
    requests; nothing this file serves needs it."""
    for stream in (sys.stdout, sys.stderr):
        try:
            if stream is not None:
                stream.flush()
        except (OSError, ValueError):  # a refused stream already said why, or was closed
            status = status or 1
    os._exit(status)


if __name__ == "__main__":
    exit_at_once(main(sys.argv))
