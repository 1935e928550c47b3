"""What ports/check expects: the evaluation of every port built strictly, the cells of
docs/programs.json those expectations must agree with, and what each row needs to be built
and run."""

import functools
import json
import os
import shutil
import subprocess
from typing import Any, Dict, List, Optional, Set, Tuple

from shufadd_tools import ROOT
from shufadd_tools.ports import survey_rows
from shufadd_tools.ports.survey_rows import Row

PUBLISHED = os.path.join(ROOT, "docs", "programs.json")  # every row's verdict
# The first Python whose sum() of floats compensates (Neumaier): strict is the line of those
# before it, Debian 12's 3.11 among them.
PYTHON_SUM_COMPENSATES = (3, 12)
PYTHON_SUM_ROW = "python-builtin_sum-python3-default"
VERSION_SECONDS = 60  # longest the Python the ports run under may take to name its version
# A row's compiler or runtime → the commands it needs on PATH, and their Debian package.
TOOLCHAINS = {
    "g++": (("g++",), "g++"),
    "clang++": (("clang++",), "clang"),
    "gfortran": (("gfortran",), "gfortran"),
    "rustc": (("rustc",), "rustc"),
    "go": (("go",), "golang-go"),
    "node": (("node",), "nodejs"),
    "javac": (("javac", "java"), "default-jdk-headless"),
    "python3": ((survey_rows.PYTHON,), "python3"),
    "gcc": (("gcc",), "gcc"),
    "clang": (("clang",), "clang"),
    "ldc2": (("ldc2",), "ldc"),
    "gdc": (("gdc",), "gdc"),
    "Rscript": (("Rscript",), "r-base-core"),
    "ruby": (("ruby",), "ruby"),
    "octave": (("octave-cli",), "octave"),
    "lua5.4": (("lua5.4",), "lua5.4"),
    "perl": (("perl",), "perl"),
    "tclsh": (("tclsh",), "tcl"),
    "gawk": (("gawk",), "gawk"),
    "ghc": (("ghc",), "ghc"),
    "ocamlopt": (("ocamlopt",), "ocaml-nox"),
}
# The packages of the languages and libraries beyond the first seven, which `tools/install-deps test`
# does not install (several are large): a port needing one is skipped, under SHUFADD_NO_SKIPS=1 too.
OPTIONAL_PACKAGES = frozenset({
    "ldc", "gdc", "r-base-core", "ruby", "octave", "lua5.4", "perl", "tcl", "gawk", "ghc", "ocaml-nox",
    "libeigen3-dev", "libarmadillo-dev", "libxtensor-dev", "python3-pandas", "python3-numba",
})
OPTIONAL = " (optional: not among the packages of tools/install-deps test)"  # ends the need of a port so skipped
# A C++ library port → a header it includes, and its Debian package.
LIBRARY_HEADERS = {
    "eigen_sum": ("/usr/include/eigen3/Eigen/Core", "libeigen3-dev"),
    "eigen_vector_sum": ("/usr/include/eigen3/Eigen/Core", "libeigen3-dev"),
    "armadillo_accu": ("/usr/include/armadillo", "libarmadillo-dev"),
    "xtensor_sum": ("/usr/include/xtensor/xadapt.hpp", "libxtensor-dev"),
}
# A program → the Python module it imports beyond the standard library, and its Debian package.
PYTHON_MODULES = {
    "numpy_sum": ("numpy", "python3-numpy"),
    "pandas_sum": ("pandas", "python3-pandas"),
    "torch_sum": ("torch", "python3-torch"),
    "numba_loop": ("numba", "python3-numba"),
    "numba_fastmath": ("numba", "python3-numba"),
}


def strict_expectations() -> Dict[str, str]:
    """Returns survey row id → the evaluation its strict build's lines are, as published."""
    expected = {}
    for cxx in ("gxx", "clangxx"):
        for program in ("index", "pointer", "rangefor", "accumulate"):
            expected[f"cxx-{program}-{cxx}-O2"] = "strict"
        for program in ("reduce", "reduce_seq"):  # libstdc++'s steps of four values
            expected[f"cxx-{program}-{cxx}-O2"] = "div-g4p-seq"
        # libstdc++'s unseq reduce of doubles is a loop under `omp simd reduction`, which
        # without -fopenmp is the plain loop: strict, as the survey found.
        expected[f"cxx-reduce_unseq-{cxx}-O2"] = "strict"
        expected[f"cxx-omp_parallel-{cxx}-O2-t1"] = "strict"
        expected[f"cxx-omp_parallel-{cxx}-O2-t2"] = "div-omp2-c-seq"  # one chunk a thread
    for program in ("do_loop", "sum_intrinsic"):
        expected[f"fortran-{program}-gfortran-O2"] = "strict"
    for program in ("loop_sum", "iter_sum"):
        expected[f"rust-{program}-rustc-O"] = "strict"
    for row_id in ("go-range_loop-go-default", "javascript-loop-node-default", "javascript-reduce-node-default",
                   "java-Loop-javac-default"):
        expected[row_id] = "strict"
    expected["java-StreamSum-javac-default"] = "div-kahan"  # compensated, as its documentation allows
    # The parallel stream with its common pool's parallelism set: halved down to parts of
    # 2500 (parallelism 1) or 625 values (3), each compensated, the parts' states combined.
    expected["java-ParallelStreamSum-javac-default-t1"] = "div-kahan-fj1"
    expected["java-ParallelStreamSum-javac-default-t3"] = "div-kahan-fj3"
    expected["python-loop-python3-default"] = "strict"
    expected[PYTHON_SUM_ROW] = "strict"
    expected["python-math_fsum-python3-default"] = "div-exact"  # correctly rounded
    expected["python-numpy_sum-python3-default"] = "div-np8192"  # numpy's pairwise sum
    expected.update(more_strict_expectations())
    return expected


def more_strict_expectations() -> Dict[str, str]:
    """Returns the expectations of the ports in C, D, R, Ruby, Octave, Lua, Perl, Tcl, awk,
    Haskell, OCaml and numba: a plain loop or fold built strictly is the strict line."""
    expected = {}
    for cc in ("gcc", "clang"):
        for program in survey_rows.C_PORTS:
            expected[f"c-{program}-{cc}-O2"] = "strict"
    for program in ("loop", "fold"):
        expected[f"d-{program}-ldc2-O"] = "strict"
        expected[f"d-{program}-gdc-O2"] = "strict"
    for row_id in ("r-loop-Rscript-default", "ruby-loop-ruby-default", "ruby-inject-ruby-default",
                   "octave-loop-octave-default", "lua-loop-lua5.4-default", "perl-loop-perl-default",
                   "tcl-loop-tclsh-default", "awk-loop-gawk-default", "haskell-FoldlSum-ghc-O2",
                   "haskell-PreludeSum-ghc-O2", "ocaml-fold-ocamlopt-default", "python-numba_loop-python3-default"):
        expected[row_id] = "strict"
    # Array#sum of floats is documented as Kahan-Babuska summation: Neumaier's compensation.
    expected["ruby-array_sum-ruby-default"] = "div-neumaier"
    return expected


@functools.cache
def published_cells() -> List[Dict[str, Any]]:
    """Returns every cell of docs/programs.json, read once."""
    with open(PUBLISHED) as f:
        return json.load(f)["rows"]


def published_cell(r: Row) -> Optional[Dict[str, Any]]:
    """Returns docs/programs.json's cell for row r, or None when it has none."""
    key = ("language", "program", "compiler", "flags", "threads")
    return next((c for c in published_cells() if all(c[k] == r[k] for k in key)), None)


def shown(cell: Dict[str, Any]) -> str:
    """Returns a verdict and its evaluations (a cell or explain's JSON) as one line's words."""
    if cell is None:
        return "nothing"
    models = [m for m in cell["models"] if m != cell["verdict"]]  # strict names itself once
    return " ".join([cell["verdict"], *models])


def publishes(cell: Optional[Dict[str, Any]], evaluation: str) -> bool:
    """Returns whether a published cell (or None) names evaluation as its row's."""
    if cell is None or evaluation == "strict":
        return cell is not None and cell["verdict"] == "strict"
    return cell["verdict"] == "explained" and evaluation in cell["models"]


def python_version() -> Optional[Tuple[int, ...]]:
    """Returns the (major, minor) version of the Python the ports run under, or None."""
    try:
        done = subprocess.run([survey_rows.PYTHON, "-c", "import sys; print(*sys.version_info[:2])"],
                              capture_output=True, text=True, timeout=VERSION_SECONDS)
        return tuple(int(x) for x in done.stdout.split()) if done.returncode == 0 else None
    except (OSError, subprocess.TimeoutExpired, ValueError):
        return None


def strict_mismatch(r: Row, evaluation: str) -> Optional[str]:
    """Returns why strict port r's expectation is not checked here (a published cell naming
    another evaluation, or a Python whose sum() compensates), or None."""
    cell = published_cell(r)
    if not publishes(cell, evaluation):
        return f"docs/programs.json publishes {shown(cell)} for this row, not {evaluation}"
    version = python_version() if r["id"] == PYTHON_SUM_ROW else None
    if version and version >= PYTHON_SUM_COMPENSATES:
        return (f"skip: {survey_rows.PYTHON} is Python {'.'.join(map(str, version))}, whose sum() compensates; "
                f"strict is the line of Pythons before {'.'.join(map(str, PYTHON_SUM_COMPENSATES))}")
    return None


def unmet_need(r: Row, cpu: Set[str]) -> Optional[str]:
    """Returns why row r cannot be built or run here (a command not on PATH, a header or Python
    module missing, a CPU feature), or None; a need of an optional package ends with OPTIONAL."""
    commands, package = TOOLCHAINS[r["compiler"]]
    absent = [c for c in commands if shutil.which(c) is None]
    if absent:
        return f"needs {package} (no {', '.join(absent)} on PATH)" + (OPTIONAL if package in OPTIONAL_PACKAGES else "")
    if r["needs"] and r["needs"] not in cpu:
        return f"this CPU lacks {r['needs']}"
    header, package = LIBRARY_HEADERS.get(r["program"], (None, None)) if r["language"] == "c++" else (None, None)
    if header and not os.path.exists(header):
        return f"needs {package} (no {header})" + (OPTIONAL if package in OPTIONAL_PACKAGES else "")
    module, package = PYTHON_MODULES.get(r["program"], (None, None)) if r["language"] == "python" else (None, None)
    if module and subprocess.run([survey_rows.PYTHON, "-c", f"import {module}"], capture_output=True).returncode:
        return f"needs {package} ({survey_rows.PYTHON} cannot import {module})" + (
            OPTIONAL if package in OPTIONAL_PACKAGES else "")
    return None
