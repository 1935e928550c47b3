"""The MPI adapter in Python (mpi4py): an MPI reduction served over the line protocol of
`shufadd reveal`, every rank's result one of the answer's totals, as adapters/mpi/serve_mpi.c
serves it in C (adapters/README.md, "Several totals, and MPI"):

    shufadd reveal --n 4 -- mpirun -np 4 python3 adapters/python/shufadd_serve_mpi.py --op allreduce

Rank 0 reads the requests (through shufadd_serve) and hands each one's values to every rank; each
rank puts its share into a vector of --elements float64 elements, at the positions --at lists
(value r * A + j is rank r's element at the j-th position), and the ranks reduce the vectors with
MPI_SUM: Allreduce, Reduce to rank 0 or Scan; or, with local-then-allreduce, each rank adds its
contiguous share of the values in order and the ranks Allreduce that one number. The end of
input ends every rank.
"""

import argparse
import os
import sys
from typing import List, NoReturn, Optional

import numpy
from mpi4py import MPI

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shufadd_serve import serve  # noqa: E402 (the adapter beside this file)

OPERATIONS = ("allreduce", "reduce", "scan", "local-then-allreduce")
MAX_ELEMENTS = 1 << 20  # the longest vector: 8 MiB of float64 a rank, as the C adapter allows


class UsageParser(argparse.ArgumentParser):
    """An argument parser whose complaint is one line on standard error (rank 0's), status 2."""

    def error(self, message: str) -> NoReturn:
        if MPI.COMM_WORLD.Get_rank() == 0:
            sys.stderr.write(f"shufadd_serve_mpi.py: {message}\n")
        sys.exit(2)


def positions_of(text: Optional[str], elements: int, parser: UsageParser) -> List[int]:
    """Returns the positions --at lists (all of them by default), refusing any out of order or range."""
    if text is None:
        return list(range(elements))
    try:
        positions = [int(p) for p in text.split(",")]
    except ValueError:
        parser.error(f"--at takes positions separated by commas, not {text!r}")
    if any(b <= a for a, b in zip(positions, positions[1:])) or not 0 <= positions[0] <= positions[-1] < elements:
        parser.error("--at takes increasing positions below --elements")
    return positions


class Reduction:
    """One rank's part of the reduction: its share of a request's values reduced with the others'."""

    def __init__(self, op: str, elements: int, positions: List[int]):
        self.comm = MPI.COMM_WORLD
        self.rank, self.ranks = self.comm.Get_rank(), self.comm.Get_size()
        self.op, self.positions = op, numpy.array(positions)
        self.vector, self.result = numpy.zeros(elements), numpy.zeros(elements)

    def values_taken(self) -> int:
        """Returns the values a request must sum (0: any number from the count of ranks)."""
        return 0 if self.op == "local-then-allreduce" else self.ranks * len(self.positions)

    def reduce(self, values: numpy.ndarray) -> Optional[numpy.ndarray]:
        """Reduces this rank's share of values with every rank's; returns, on rank 0, the totals."""
        if self.op == "local-then-allreduce":
            share, extra = divmod(len(values), self.ranks)
            first = self.rank * share + min(self.rank, extra)
            local = 0.0
            for x in values[first:first + share + (1 if self.rank < extra else 0)]:
                local += float(x)
            total = numpy.array([local])
            self.comm.Allreduce(total.copy(), total, op=MPI.SUM)
            reported = total
        else:
            width = len(self.positions)
            self.vector[self.positions] = values[self.rank * width:(self.rank + 1) * width]
            {"allreduce": self.comm.Allreduce, "reduce": lambda s, r, op: self.comm.Reduce(s, r, op=op, root=0),
             "scan": self.comm.Scan}[self.op](self.vector, self.result, op=MPI.SUM)
            reported = self.result[self.positions].copy()
        gathered = self.comm.gather(reported, root=0)
        if self.rank != 0:
            return None
        return gathered[0] if self.op == "reduce" else numpy.concatenate(gathered)

    def serve_request(self, values: numpy.ndarray) -> numpy.ndarray:
        """Rank 0's routine: hands values to every rank and returns every rank's results."""
        wanted = self.values_taken()
        if (wanted and len(values) != wanted) or len(values) < self.ranks:
            raise ValueError(f"N = {len(values)}, but {self.ranks} ranks of {len(self.positions)} listed positions "
                             f"each hold {wanted} values" if wanted else
                             f"N = {len(values)} is fewer values than the {self.ranks} ranks")
        self.comm.bcast(numpy.array(values, dtype=numpy.float64), root=0)
        return self.reduce(values)

    def follow(self) -> None:
        """Every other rank's loop: reduces what rank 0 hands out until it hands out the end."""
        while (values := self.comm.bcast(None, root=0)) is not None:
            self.reduce(values)


def main(argv: List[str]) -> int:
    """Serves the reduction on rank 0, follows on the others; returns the exit status."""
    parser = UsageParser(prog="shufadd_serve_mpi.py", description=__doc__.splitlines()[0])
    parser.add_argument("--op", choices=OPERATIONS, default="allreduce")
    parser.add_argument("--elements", type=int, default=1)
    parser.add_argument("--at")
    args = parser.parse_args(argv)
    if not 1 <= args.elements <= MAX_ELEMENTS:
        parser.error(f"--elements takes a number of elements from 1 to {MAX_ELEMENTS}")
    if args.op == "local-then-allreduce" and (args.elements != 1 or args.at is not None):
        parser.error("--op local-then-allreduce takes neither --elements nor --at")
    reduction = Reduction(args.op, args.elements, positions_of(args.at, args.elements, parser))
    if reduction.rank != 0:
        reduction.follow()
        return 0
    status = serve(reduction.serve_request, program="shufadd_serve_mpi.py", name=f"MPI {args.op}")
    reduction.comm.bcast(None, root=0)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
