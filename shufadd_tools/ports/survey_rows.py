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


def all_rows(bin_dir: str) -> List[Row]:
    """Returns every row, the C++ ones first."""
    return cpp_rows(bin_dir) + one_cpu_rows(bin_dir) + fortran_rows(bin_dir) + other_rows(bin_dir)
