"""The rows of the ports survey: each a port, a compiler or runtime, flags and a thread count,
with the commands that build and run it."""

import os
import shlex
from typing import Any, Dict, List, Optional

from shufadd_tools import ROOT

PORTS = os.path.join(ROOT, "ports")  # the ports' sources
# A survey row: its id, language, program, compiler, flags, threads, commands and needs.
Row = Dict[str, Any]
PYTHON = "/usr/bin/python3"  # the system Python, whose numpy the Debian package installs

# Flag sets for the C++ and Fortran builds: name → flags. Clang-only sets are listed apart.
FLAG_SETS = {
    "O2": "-O2",
    "O3": "-O3",
    "Ofast": "-Ofast",
    "O2-fast-math-unroll": "-O2 -ffast-math -funroll-loops",
    "O2-assoc": "-O2 -fassociative-math -fno-signed-zeros -fno-trapping-math",
    "O2-native": "-O2 -march=native",
    "Ofast-native": "-Ofast -march=native",
    "Ofast-avx2": "-Ofast -mavx2",
    "Ofast-avx512": "-Ofast -march=skylake-avx512 -mprefer-vector-width=512",
}
CLANG_ONLY_FLAG_SETS = {"O2-fp-model-fast": "-O2 -ffp-model=fast"}

# The C++ ports: program → extra build flags.
CPP_PORTS = {
    "index": "",
    "pointer": "",
    "rangefor": "",
    "accumulate": "",
    "reduce": "",
    "reduce_seq": "-ltbb",
    "reduce_unseq": "-ltbb",
    "reduce_par": "-ltbb",
    "reduce_par_unseq": "-ltbb",
    "omp_simd": "-fopenmp",
    "omp_parallel": "-fopenmp",
    "clang_loop": "",
}
CLANG_ONLY_PORTS = {"clang_loop"}
# Team sizes the OpenMP parallel port is run with (OMP_NUM_THREADS).
OMP_THREADS = (1, 2, 3, 4, 8)
# Common-pool parallelism levels the Java parallel stream is run with (None: the default).
JAVA_PARALLELISM = (None, 1, 3)
# The C ports, built with gcc and clang under the C++ flag sets: a loop in a function of its
# own, and the loop written in main (where the compiler knows the trip count).
C_PORTS = ("loop", "main_loop")
# The C++ library ports: program → its include flags; each built with g++ and clang++ under these sets.
LIBRARY_PORTS = {
    "eigen_sum": "-I/usr/include/eigen3",
    "eigen_vector_sum": "-I/usr/include/eigen3",
    "armadillo_accu": "",
    "xtensor_sum": "",
}
LIBRARY_FLAG_SETS = ("O2", "O3", "Ofast", "O2-native", "Ofast-native", "Ofast-avx2")
# The D ports and the flag sets of LDC and GDC.
D_PORTS = ("loop", "fold", "algorithm_sum")
LDC_FLAG_SETS = {
    "O": "-O",
    "O3": "-O3",
    "O3-fast-math": "-O3 -ffast-math",
    "O3-native": "-O3 -mcpu=native",
    "O3-fast-math-native": "-O3 -ffast-math -mcpu=native",
}
GDC_FLAG_SETS = {k: FLAG_SETS[k] for k in ("O2", "O3", "Ofast", "O2-native", "Ofast-native")}
# Interpreted ports: (language, program, runtime, the command that runs its source file, source).
SCRIPT_PORTS = (
    ("r", "loop", "Rscript", ["Rscript"], "r/loop.R"),
    ("r", "sum", "Rscript", ["Rscript"], "r/sum.R"),
    ("ruby", "loop", "ruby", ["ruby"], "ruby/loop.rb"),
    ("ruby", "inject", "ruby", ["ruby"], "ruby/inject.rb"),
    ("ruby", "array_sum", "ruby", ["ruby"], "ruby/array_sum.rb"),
    ("octave", "loop", "octave", ["octave-cli", "--no-gui", "-q"], "octave/loop.m"),
    ("octave", "sum", "octave", ["octave-cli", "--no-gui", "-q"], "octave/sum_builtin.m"),
    ("octave", "sum_extra", "octave", ["octave-cli", "--no-gui", "-q"], "octave/sum_extra.m"),
    ("lua", "loop", "lua5.4", ["lua5.4"], "lua/loop.lua"),
    ("perl", "loop", "perl", ["perl"], "perl/loop.pl"),
    ("tcl", "loop", "tclsh", ["tclsh"], "tcl/loop.tcl"),
    ("awk", "loop", "gawk", ["gawk", "-f"], "awk/loop.awk"),
)
# The Python ports of libraries beyond numpy (the system Python's Debian packages).
PYTHON_LIBRARY_PORTS = ("pandas_sum", "torch_sum", "numba_loop", "numba_fastmath")
HASKELL_PORTS = ("FoldlSum", "PreludeSum")
RUST_FLAG_SETS = {
    "O": "-O",
    "opt3": "-C opt-level=3",
    "opt3-native": "-C opt-level=3 -C target-cpu=native",
}


def row(language: str, program: str, compiler: str, flags_name: str, flags: str, build: Optional[List[str]],
        run: List[str], threads: Optional[int] = None, env: Optional[Dict[str, str]] = None,
        needs: Optional[str] = None) -> Row:
    """Returns one survey row; its id names every choice that can change the line."""
    parts = [language, program, compiler, flags_name] + ([f"t{threads}"] if threads else [])
    return {
        "id": "-".join(p.replace("+", "x") for p in parts if p),
        "language": language,
        "program": program,
        "compiler": compiler,
        "flags": flags,
        "threads": threads,
        "build": build,
        "run": run,
        "env": env or {},
        "needs": needs,
    }


def cpp_rows(bin_dir: str) -> List[Row]:
    """Returns the C++ rows: every port under every flag set of g++ and clang++."""
    rows = []
    for cxx in ("g++", "clang++"):
        sets = dict(FLAG_SETS, **(CLANG_ONLY_FLAG_SETS if cxx == "clang++" else {}))
        for program, extra in CPP_PORTS.items():
            if program in CLANG_ONLY_PORTS and cxx != "clang++":
                continue
            for name, flags in sets.items():
                exe = os.path.join(bin_dir, f"cpp-{program}-{cxx.replace('+', 'x')}-{name}")
                source = os.path.join(PORTS, "cpp", program + ".cpp")
                build = [cxx, "-std=c++17", *flags.split(), "-o", exe, source, *extra.split()]
                needs = "avx512f" if "avx512" in flags else None
                threads = OMP_THREADS if program == "omp_parallel" else (None,)
                for t in threads:
                    env = {"OMP_NUM_THREADS": str(t)} if t else {}
                    rows.append(row("c++", program, cxx, name, flags, build, [exe], t, env, needs))
    return rows


def one_cpu_rows(bin_dir: str) -> List[Row]:
    """Returns the TBB rows at -O2 run on one CPU (taskset -c 0), where no task is stolen."""
    rows = []
    for cxx in ("g++", "clang++"):
        for program in ("reduce_par", "reduce_par_unseq"):
            exe = os.path.join(bin_dir, f"cpp-{program}-{cxx.replace('+', 'x')}-O2")
            source = os.path.join(PORTS, "cpp", program + ".cpp")
            build = [cxx, "-std=c++17", "-O2", "-o", exe, source, "-ltbb"]
            rows.append(row("c++", program, cxx, "O2-cpu1", "-O2 (run on one CPU)", build, ["taskset", "-c", "0", exe]))
    return rows


def fortran_rows(bin_dir: str) -> List[Row]:
    """Returns the Fortran rows: the DO loop and SUM under every gfortran flag set."""
    rows = []
    for program in ("do_loop", "sum_intrinsic"):
        for name, flags in FLAG_SETS.items():
            exe = os.path.join(bin_dir, f"fortran-{program}-{name}")
            sources = [os.path.join(PORTS, "fortran", f) for f in ("port_workload.f90", program + ".f90")]
            mod_dir = os.path.join(bin_dir, f"mod-{program}-{name}")  # its own module folder
            compile_line = shlex.join(["gfortran", *flags.split(), "-J", mod_dir, "-o", exe, *sources])
            build = ["sh", "-c", f"mkdir -p {shlex.quote(mod_dir)} && {compile_line}"]
            needs = "avx512f" if "avx512" in flags else None
            rows.append(row("fortran", program, "gfortran", name, flags, build, [exe], needs=needs))
    return rows


def other_rows(bin_dir: str) -> List[Row]:
    """Returns the Rust, Go, JavaScript, Java and Python rows."""
    rows = []
    for program in ("loop_sum", "iter_sum"):
        for name, flags in RUST_FLAG_SETS.items():
            exe = os.path.join(bin_dir, f"rust-{program}-{name}")
            build = ["rustc", *flags.split(), "-o", exe, os.path.join(PORTS, "rust", program + ".rs")]
            rows.append(row("rust", program, "rustc", name, flags, build, [exe]))
    go_exe = os.path.join(bin_dir, "go-range_loop")
    go_build = ["sh", "-c",
                f"cd {shlex.quote(os.path.join(PORTS, 'go'))} && GO111MODULE=off go build -o {go_exe} main.go"]
    rows.append(row("go", "range_loop", "go", "default", "", go_build, [go_exe]))
    for program in ("loop", "reduce"):
        rows.append(row("javascript", program, "node", "default", "", None,
                        ["node", os.path.join(PORTS, "js", program + ".js")]))
    classes = os.path.join(bin_dir, "java-classes")
    java_build = ["sh", "-c", f"mkdir -p {classes} && javac -d {classes} {shlex.quote(PORTS)}/java/*.java"]
    for program in ("Loop", "StreamSum"):
        rows.append(row("java", program, "javac", "default", "", java_build, ["java", "-cp", classes, program]))
    for p in JAVA_PARALLELISM:
        prop = [f"-Djava.util.concurrent.ForkJoinPool.common.parallelism={p}"] if p else []
        rows.append(row("java", "ParallelStreamSum", "javac", "default", "", java_build,
                        ["java", *prop, "-cp", classes, "ParallelStreamSum"], threads=p))
    for program in ("loop", "builtin_sum", "math_fsum", "numpy_sum"):
        rows.append(row("python", program, "python3", "default", "", None,
                        [PYTHON, os.path.join(PORTS, "python", program + ".py")]))
    return rows


def c_rows(bin_dir: str) -> List[Row]:
    """Returns the C rows: every C port under every flag set of gcc and clang."""
    rows = []
    for cc in ("gcc", "clang"):
        sets = dict(FLAG_SETS, **(CLANG_ONLY_FLAG_SETS if cc == "clang" else {}))
        for program in C_PORTS:
            for name, flags in sets.items():
                exe = os.path.join(bin_dir, f"c-{program}-{cc}-{name}")
                build = [cc, "-std=c11", *flags.split(), "-o", exe, os.path.join(PORTS, "c", program + ".c")]
                needs = "avx512f" if "avx512" in flags else None
                rows.append(row("c", program, cc, name, flags, build, [exe], needs=needs))
    return rows


def library_rows(bin_dir: str) -> List[Row]:
    """Returns the C++ library rows (Eigen, Armadillo, xtensor) under g++ and clang++."""
    rows = []
    for cxx in ("g++", "clang++"):
        for program, extra in LIBRARY_PORTS.items():
            for name in LIBRARY_FLAG_SETS:
                flags = FLAG_SETS[name]
                exe = os.path.join(bin_dir, f"cpp-{program}-{cxx.replace('+', 'x')}-{name}")
                source = os.path.join(PORTS, "cpp", program + ".cpp")
                build = [cxx, "-std=c++17", *flags.split(), *extra.split(), "-o", exe, source]
                rows.append(row("c++", program, cxx, name, flags, build, [exe]))
    return rows


def d_rows(bin_dir: str) -> List[Row]:
    """Returns the D rows: every D port under LDC's and GDC's flag sets."""
    rows = []
    for compiler, sets in (("ldc2", LDC_FLAG_SETS), ("gdc", GDC_FLAG_SETS)):
        for program in D_PORTS:
            for name, flags in sets.items():
                exe = os.path.join(bin_dir, f"d-{program}-{compiler}-{name}")
                sources = [os.path.join(PORTS, "d", f + ".d") for f in (program, "port_workload")]
                if compiler == "ldc2":  # its objects in a folder of their own, not the current one
                    build = ["ldc2", *flags.split(), f"-od={exe}.objects", f"-of={exe}", *sources]
                else:
                    build = ["gdc", *flags.split(), "-o", exe, *sources]
                needs = "avx512f" if "avx512" in flags else None
                rows.append(row("d", program, compiler, name, flags, build, [exe], needs=needs))
    return rows


def script_rows(bin_dir: str) -> List[Row]:
    """Returns the rows of interpreted ports (R, Ruby, Octave, Lua, Perl, Tcl, awk), the Python
    library ports, and the compiled Haskell and OCaml ports."""
    rows = [row(language, program, runtime, "default", "", None, [*command, os.path.join(PORTS, source)])
            for language, program, runtime, command, source in SCRIPT_PORTS]
    for program in PYTHON_LIBRARY_PORTS:
        rows.append(row("python", program, "python3", "default", "", None,
                        [PYTHON, os.path.join(PORTS, "python", program + ".py")]))
    for program in HASKELL_PORTS:
        exe = os.path.join(bin_dir, f"haskell-{program}-ghc-O2")
        build = ["ghc", "-O2", "-outputdir", exe + ".objects", "-i" + os.path.join(PORTS, "haskell"), "-o", exe,
                 os.path.join(PORTS, "haskell", program + ".hs")]
        rows.append(row("haskell", program, "ghc", "O2", "-O2", build, [exe]))
    exe = os.path.join(bin_dir, "ocaml-fold-ocamlopt")
    objects = exe + ".objects"
    source = shlex.quote(os.path.join(PORTS, "ocaml", "fold.ml"))
    build = ["sh", "-c", f"mkdir -p {shlex.quote(objects)} && cp {source} {shlex.quote(objects)}/ && "
             f"ocamlopt -o {shlex.quote(exe)} {shlex.quote(objects + '/fold.ml')}"]  # objects beside the copy
    rows.append(row("ocaml", "fold", "ocamlopt", "default", "", build, [exe]))
    return rows


def all_rows(bin_dir: str) -> List[Row]:
    """Returns every row, the C++ ones first."""
    return (cpp_rows(bin_dir) + one_cpu_rows(bin_dir) + fortran_rows(bin_dir) + other_rows(bin_dir)
            + c_rows(bin_dir) + library_rows(bin_dir) + d_rows(bin_dir) + script_rows(bin_dir))
