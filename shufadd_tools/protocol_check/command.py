"""Checks an adapter of the `shufadd reveal` line protocol against a summation routine's known
tree of additions (protocol_check/models.py), using only Python's standard library.

    check-protocol [options] MODEL -- COMMAND [ARG...]

Without --bench: about --requests requests over many sizes (masked ones, +2^80 at i and -2^80
at j, and random-valued ones) written to the adapter all at once while its answers are read,
each answer compared with the model's; then one request left to be answered while the input
stays open; then the ways the input can end, well or with a bad request, each in a fresh run. With
--bench N: masked requests of size N only, timed, and the requests per second printed.
Exit status: 0 all right, 1 a wrong answer or behaviour, 2 usage, 77 skipped.
"""

import argparse
import ctypes
import os
import random
import sys
from typing import List, Optional, Set, Tuple

from shufadd_tools.protocol_check import behaviour, bench, models, session
from shufadd_tools.protocol_check.models import Model
from shufadd_tools.usage import UsageParser

# The status that tells CTest a test was skipped.
SKIPPED = 77
# OpenBLAS cores whose ddot kernel is the one protocol_check/trees.py transcribes.
KNOWN_OPENBLAS_CORES = {"Haswell", "Zen"}
# The core OpenBLAS is told to take (OPENBLAS_CORETYPE) on a processor that runs its kernel but
# would pick another (SkylakeX, whose AVX-512 ddot adds in 32 lanes), and the processor's
# features that kernel needs.
MODELLED_OPENBLAS_CORE = "Haswell"
MODELLED_CORE_FEATURES = {"avx2", "fma"}
# Problems printed before the rest are only counted.
SHOWN_PROBLEMS = 8


def parse_arguments(argv: List[str]) -> Tuple[argparse.Namespace, Model, List[int]]:
    """Returns the options and the adapter's command; exits with status 2 on a usage error."""
    parser = UsageParser(prog="check-protocol", description=__doc__.split("\n\n")[0])
    parser.add_argument("model",
                        help="the routine's known tree: " + ", ".join(models.model_names()))
    parser.add_argument("command", nargs="+", help="the adapter and its arguments, after --")
    parser.add_argument("--requests", type=int, default=20000, help="requests in the batch")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random requests")
    parser.add_argument("--sizes", help="comma-separated sizes N instead of the default ones")
    parser.add_argument("--bench", type=int, metavar="N", help="time masked requests of size N")
    parser.add_argument("--products", choices=["rounded", "fused"],
                        help="the adapter serves a dot product over the model's tree: half the "
                             "random-valued requests give weights (INDEX=HEX*HEX), each product rounded "
                             "before it is added or fused into the addition")
    parser.add_argument("--answers-only", action="store_true",
                        help="leave out the cases of how the input ends (for a second routine "
                             "behind an adapter already checked)")
    parser.add_argument("--skip-unless-openblas-core", metavar="LIBRARY",
                        help="skip unless LIBRARY is OpenBLAS on a core whose ddot is modelled "
                             "(told to take the Haswell core where the processor runs it, unless "
                             "OPENBLAS_CORETYPE is set)")
    options = parser.parse_args(argv)
    if options.requests < 1 or (options.bench is not None and options.bench < 2):
        parser.error("--requests must be at least 1 and --bench at least 2")
    model = models.make_model(options.model)
    if model is None:
        parser.error(f"unknown model {options.model!r}")
    if options.products:
        if not isinstance(model, models.TreeModel):
            parser.error(f"--products takes a model of a tree, not {options.model!r}")
        model = models.ProductsModel(model, fused=options.products == "fused")
    try:
        sizes = ([int(s) for s in options.sizes.split(",")] if options.sizes
                 else session.DEFAULT_SIZES)
    except ValueError:
        parser.error(f"--sizes {options.sizes!r} is not a comma-separated list of numbers")
    return options, model, sizes


def processor_features() -> Set[str]:
    """Returns the features the first processor of /proc/cpuinfo lists (empty where none)."""
    try:
        with open("/proc/cpuinfo", encoding="ascii", errors="replace") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("flags"):
                    return set(line.partition(":")[2].split())
    except OSError:
        pass
    return set()


def take_modelled_openblas_core() -> None:
    """Tells OpenBLAS, in this process and the adapter's, to take the modelled core when the
    processor runs it and the caller has not chosen a core."""
    if "OPENBLAS_CORETYPE" not in os.environ and MODELLED_CORE_FEATURES <= processor_features():
        os.environ["OPENBLAS_CORETYPE"] = MODELLED_OPENBLAS_CORE


def openblas_core(library: str) -> Optional[str]:
    """Returns the core OpenBLAS chose in library (as the adapter will, in this environment),
    or None when library cannot be loaded or is not OpenBLAS."""
    try:
        corename = ctypes.CDLL(library).openblas_get_corename
    except (OSError, AttributeError):
        return None
    corename.restype = ctypes.c_char_p
    return corename().decode()


def report(what: str, problems: List[str]) -> bool:
    """Prints what was checked and the first problems; returns True if there were none."""
    for problem in problems[:SHOWN_PROBLEMS]:
        print(f"  {problem}")
    if len(problems) > SHOWN_PROBLEMS:
        print(f"  ... and {len(problems) - SHOWN_PROBLEMS} more problems")
    print(f"{what}: {'ok' if not problems else f'{len(problems)} problems'}")
    return not problems


def main(argv: List[str]) -> int:
    """Checks the adapter as the options ask; returns the exit status."""
    options, model, sizes = parse_arguments(argv)
    if options.skip_unless_openblas_core:
        take_modelled_openblas_core()
        core = openblas_core(options.skip_unless_openblas_core)
        if core not in KNOWN_OPENBLAS_CORES:
            print(f"skipped: {options.skip_unless_openblas_core} is not OpenBLAS on one of "
                  f"the cores {sorted(KNOWN_OPENBLAS_CORES)} (core: {core})")
            return SKIPPED
    rng = random.Random(options.seed)
    if options.bench is not None:
        seconds, problems = bench.time_batch(options.command, model, options.bench,
                                             options.requests, rng)
        print(f"{options.requests} masked requests of N = {options.bench} in {seconds:.3f} s: "
              f"{options.requests / seconds:,.0f} requests/s")
        return 0 if report("answers of the timed batch", problems) else 1
    requests = session.plan(sizes, options.requests, rng, products=options.products is not None)
    batch_ok = report(f"{len(requests)} pipelined requests, N from {min(sizes)} to {max(sizes)}, "
                      f"against {options.model}",
                      session.check_batch(options.command, model, requests))
    prompt_ok = report("an answer while the input stays open",
                       behaviour.check_prompt_answer(options.command, model))
    if options.answers_only:
        return 0 if batch_ok and prompt_ok else 1
    errors_ok = report(f"{len(behaviour.CASES)} cases of how the input ends and "
                       f"{len(behaviour.STREAM_CASES)} of a closed or full standard stream",
                       behaviour.check_bad_input(options.command, model))
    return 0 if batch_ok and prompt_ok and errors_ok else 1


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except OSError as error:
        if error.filename is None:  # not the adapter failing to start
            raise
        print(f"check-protocol: cannot run {error.filename or 'the adapter'}: {error.strerror}",
              file=sys.stderr)
        sys.exit(1)
