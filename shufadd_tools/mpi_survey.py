"""What your MPI does to the sum: the trees of MPI reductions, rank by rank, revealed by
`shufadd reveal` through the MPI adapter (adapters/mpi/serve_mpi.c) under Open MPI's and MPICH's
own launchers, and written to docs/mpi.json, docs/mpi/*.svg and the table of docs/mpi.md.

Each row is one implementation, operation, number of ranks and message size, with the library's
own choice of algorithm or one forced through its documented selection. Every rank holds a
vector of the message's elements; the values revealed sit at one position in each of the ranks'
shares of the vector (where a ring or a reduce-scatter splits it) and at its last element, so
that a row shows each segment's tree on every rank.

usage: tools/mpi [--only ROW]... [--check] [--table] [--summary] [--jobs N]

Rows already recorded are kept (a run that stops resumes where it stopped; --only reveals the
rows named again). --check reveals the rows again and compares their trees with the published
ones. The command is $SHUFADD, else build/release/cli/shufadd; the adapters are found beside it
(../adapters). Exit status 0 when done, 1 when a row fails or differs, 2 for usage.
"""

import concurrent.futures
import json
import os
import re
import subprocess
import sys
import time
from pathlib import Path
from typing import Any, Dict, List, NoReturn, Optional

from shufadd_tools import ROOT
from shufadd_tools.usage import UsageParser

PUBLISHED = Path(ROOT) / "docs" / "mpi.json"
PICTURES = Path(ROOT) / "docs" / "mpi"
WORK = Path(ROOT) / "build" / "mpi"
RANKS = (2, 3, 4, 5, 7, 8, 16)  # the numbers of ranks every row is revealed at
# Elements per rank: one binary64, 1 KiB, 64 KiB and 1 MiB, where libraries switch algorithms.
ELEMENTS = (1, 128, 8192, 131072)
FORCED_ELEMENTS = (1, 8192)  # the sizes a forced algorithm is revealed at
FORCED_RANKS = (4, 7, 16)  # and its numbers of ranks: a power of two, another, the most
ANSWER_SECONDS = "120"  # how long one answer may take before the routine counts as hung
HYBRID_VALUES = 10000  # values of the local-then-global sum
HYBRID_RANKS = 4
# Each algorithm of each implementation's documented selection, by operation.
OPENMPI_ALGORITHMS = {
    "allreduce": ["basic_linear", "nonoverlapping", "recursive_doubling", "ring", "segmented_ring", "rabenseifner"],
    "reduce": ["linear", "chain", "pipeline", "binary", "binomial", "in-order_binary", "rabenseifner"],
}
MPICH_ALGORITHMS = {
    "allreduce": ["recursive_doubling", "reduce_scatter_allgather", "smp", "nb"],
    "reduce": ["binomial", "reduce_scatter_gather", "smp", "nb"],
}
IMPLEMENTATIONS = {
    "openmpi": {"label": "Open MPI", "adapter": "serve_mpi_openmpi", "version_command": ["mpirun.openmpi", "--version"],
                "launcher": ["mpirun.openmpi", "--allow-run-as-root", "--oversubscribe", "-np"]},
    # MPICH's launcher cannot forward a long request: the requests go through named pipes.
    "mpich": {"label": "MPICH", "adapter": "serve_mpi_mpich", "version_command": ["mpichversion"],
              "launcher": [os.path.join(ROOT, "adapters", "mpi", "mpi-pipes"), "mpiexec.mpich", "-np"]},
}
Row = Dict[str, Any]


def fail(message: str) -> NoReturn:
    """Ends the run with status 1 after one line on standard error."""
    print(f"tools/mpi: {message}", file=sys.stderr)
    sys.exit(1)


def positions(elements: int, ranks: int) -> List[int]:
    """Returns the positions revealed in a vector of elements split among ranks: the first of each
    rank's share and the last element."""
    chosen = sorted({s * elements // ranks for s in range(ranks)} | {elements - 1})
    return chosen if elements > 1 else [0]


def row_name(implementation: str, operation: str, ranks: int, elements: int, algorithm: Optional[str]) -> str:
    """Returns a row's name, e.g. "Open MPI MPI_Allreduce, 8 ranks, 64 KiB, ring"."""
    size = {1: "1 element", 128: "1 KiB", 8192: "64 KiB", 131072: "1 MiB"}[elements]
    op = {"allreduce": "MPI_Allreduce", "reduce": "MPI_Reduce"}[operation]
    return (f"{IMPLEMENTATIONS[implementation]['label']} {op}, {ranks} ranks, {size}"
            + (f", {algorithm}" if algorithm else ""))


def rows() -> List[Row]:
    """Returns every row: the libraries' own choices, each forced algorithm, and the hybrid sums."""
    made = []
    for implementation in IMPLEMENTATIONS:
        for operation in ("allreduce", "reduce"):
            for ranks in RANKS:
                for elements in ELEMENTS:
                    made.append({"implementation": implementation, "operation": operation, "ranks": ranks,
                                 "elements": elements, "algorithm": None})
            algorithms = (OPENMPI_ALGORITHMS if implementation == "openmpi" else MPICH_ALGORITHMS)[operation]
            for algorithm in algorithms:
                for ranks in FORCED_RANKS:
                    for elements in FORCED_ELEMENTS:
                        made.append({"implementation": implementation, "operation": operation, "ranks": ranks,
                                     "elements": elements, "algorithm": algorithm})
    for row in made:
        row["name"] = row_name(row["implementation"], row["operation"], row["ranks"], row["elements"],
                               row["algorithm"])
    for implementation in IMPLEMENTATIONS:
        made.append({"implementation": implementation, "operation": "local-then-allreduce", "ranks": HYBRID_RANKS,
                     "elements": 1, "algorithm": None,
                     "name": f"{IMPLEMENTATIONS[implementation]['label']} local sums then MPI_Allreduce, "
                             f"{HYBRID_VALUES} values over {HYBRID_RANKS} ranks"})
    return made


def slug(name: str) -> str:
    """Returns a file name for a row."""
    return re.sub("-+", "-", "".join(c if c.isalnum() else "-" for c in name.lower())).strip("-")


def command_of(row: Row, adapters: Path) -> (List[str], Dict[str, str], int):
    """Returns a row's command, the environment it adds and the values a request sums."""
    implementation = IMPLEMENTATIONS[row["implementation"]]
    launch = implementation["launcher"] + [str(row["ranks"])]
    env: Dict[str, str] = {}
    if row["algorithm"]:
        op = row["operation"]
        if row["implementation"] == "openmpi":
            number = OPENMPI_ALGORITHMS[op].index(row["algorithm"]) + 1
            launch += ["--mca", "coll_tuned_use_dynamic_rules", "1", "--mca", f"coll_tuned_{op}_algorithm", str(number)]
        else:
            env[f"MPIR_CVAR_{op.upper()}_INTRA_ALGORITHM"] = row["algorithm"]
    adapter = [str(adapters / implementation["adapter"]), "--op", row["operation"]]
    if row["operation"] == "local-then-allreduce":
        return launch + adapter, env, HYBRID_VALUES
    at = positions(row["elements"], row["ranks"])
    adapter += ["--elements", str(row["elements"]), "--at", ",".join(map(str, at))]
    return launch + adapter, env, row["ranks"] * len(at)


def version(implementation: str) -> str:
    """Returns the implementation's version, as its own command prints it."""
    done = subprocess.run(IMPLEMENTATIONS[implementation]["version_command"], capture_output=True, text=True,
                          check=False)
    found = re.search(r"(\d+\.\d+(\.\d+)?)", done.stdout)
    return found.group(1) if found else "unknown"


def trees(row: Row, result: Dict[str, Any]) -> Dict[str, Any]:
    """Returns what a reveal's JSON says of a row: each position's trees and whether every rank
    received the same."""
    groups = result.get("groups") or [dict(result, outputs=[0])]
    at = positions(row["elements"], row["ranks"]) if row["operation"] != "local-then-allreduce" else [0]
    per_rank = row["operation"] != "reduce"
    group_of: Dict[int, int] = {}
    for g, group in enumerate(groups):
        for k in group["outputs"]:
            group_of[k] = g
    words = []
    for g in groups:
        text = g["verdict"] + (": " + g["reason"] if g.get("reason") else "")
        words.append(g["description"] if g["verdict"] == "tree" else f"{text}: {g['description']}")
    by_position = []
    differing = set()
    for j, position in enumerate(at):
        outputs = [r * len(at) + j for r in range(row["ranks"])] if per_rank else [j]
        seen = [group_of[k] for k in outputs]
        differing |= {r for r, g in enumerate(seen) if g != seen[0]}
        by_position.append({"position": position, "tree": words[seen[0]],
                            "ranks_with_other_trees": [r for r, g in enumerate(seen) if g != seen[0]]})
    verdicts = sorted({g["verdict"] for g in groups})
    return {"positions": by_position, "verdicts": verdicts,
            "same_on_every_rank": (not differing) if per_rank else None, "differing_ranks": sorted(differing)}


def this_machine() -> str:
    """Returns this machine as the published seconds name it: processor model and cores."""
    model = "an unnamed processor"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
            model = next((line.split(":", 1)[1].strip() for line in cpuinfo if line.startswith("model name")), model)
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores"


def reveal(row: Row, shufadd: str, adapters: Path, versions: Dict[str, str], pictures: Path) -> Dict[str, Any]:
    """Reveals a row, its drawing written into pictures; returns its published entry."""
    command, env, values = command_of(row, adapters)
    pictures.mkdir(parents=True, exist_ok=True)
    WORK.mkdir(parents=True, exist_ok=True)
    picture = pictures / f"{slug(row['name'])}.svg"
    scratch = WORK / f"{slug(row['name'])}.json"
    started = time.monotonic()
    done = subprocess.run([shufadd, "reveal", "--n", str(values), "--timeout", ANSWER_SECONDS, "--json",
                           str(scratch), "--svg", str(picture), "--", *command],
                          env=dict(os.environ, **env), capture_output=True, text=True, check=False)
    seconds = time.monotonic() - started
    if done.returncode != 0:
        return {"row": row["name"], "failed": done.stderr.strip().splitlines()[-1:] or ["no message"]}
    result = json.loads(scratch.read_text())
    shown = [c for c in command]
    shown[0] = os.path.basename(shown[0])
    shown = [os.path.basename(c) if c.startswith("/") else c for c in shown]
    env_words = [f"{k}={v}" for k, v in env.items()]
    return dict({"row": row["name"], "implementation": IMPLEMENTATIONS[row["implementation"]]["label"],
                 "version": versions[row["implementation"]], "operation": row["operation"], "ranks": row["ranks"],
                 "elements": row["elements"], "algorithm": row["algorithm"] or "library's choice",
                 "command": " ".join(env_words + ["shufadd", "reveal", "--n", str(values), "--"] + shown),
                 "requests": result["requests"], "seconds": round(seconds, 2), "machine": this_machine(),
                 "picture": f"docs/mpi/{picture.name}"}, **trees(row, result))


def short(words: str) -> str:
    """Returns a tree's words up to their first colon: the shape's name."""
    return words.split(":")[0]


def table(entries: List[Dict[str, Any]]) -> str:
    """Returns the markdown table of the entries."""
    lines = ["| implementation | operation | ranks | per rank | algorithm | tree (first position) | other positions "
             "| same bits on every rank | requests | seconds | picture |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    sizes = {1: "8 B", 128: "1 KiB", 8192: "64 KiB", 131072: "1 MiB"}
    for e in entries:
        if "failed" in e:
            lines.append(f"| {e['row']} | failed: {e['failed'][0]} |||||||||| ")
            continue
        first = e["positions"][0]["tree"]
        others = sorted({short(p["tree"]) for p in e["positions"][1:] if p["tree"] != first})
        other_words = "same" if not others else "; ".join(others)
        same = {True: "yes", False: "no: ranks " + ", ".join(map(str, e["differing_ranks"])), None: "root only"}[
            e["same_on_every_rank"]]
        hybrid = e["operation"] == "local-then-allreduce"
        size = f"{HYBRID_VALUES // e['ranks']} values" if hybrid else sizes[e["elements"]]
        lines.append(f"| {e['implementation']} {e['version']} | {e['operation']} | {e['ranks']} | {size} | "
                     f"{e['algorithm']} | {short(first)} | {other_words} | {same} | {e['requests']} | {e['seconds']} | "
                     f"[svg]({e['picture'].removeprefix('docs/')}) |")
    return "\n".join(lines)


def summary(entries: List[Dict[str, Any]]) -> str:
    """Returns one paragraph of what the table finds."""
    done = [e for e in entries if "failed" not in e]
    differ = [e for e in done if e["same_on_every_rank"] is False]
    segments = [e for e in done if len({p["tree"] for p in e["positions"]}) > 1]
    machines = sorted({e.get("machine", "a machine not recorded") for e in done})
    return (f"{len(done)} rows revealed ({len(entries) - len(done)} failed): in {len(differ)} some ranks received "
            f"other bits than rank 0; in {len(segments)} the positions of one vector were added in different trees. "
            f"The seconds were measured on {'; '.join(machines)}.")


def parse_args(argv: List[str]):
    """Returns the options; exits 2 on a usage error."""
    parser = UsageParser(prog="tools/mpi", description=__doc__.split("\n\n")[0])
    parser.add_argument("--only", action="append", default=[], metavar="ROW", help="only this row (repeatable)")
    parser.add_argument("--check", action="store_true", help="reveal the rows again and compare their trees")
    parser.add_argument("--table", action="store_true", help="print the table of docs/mpi.json")
    parser.add_argument("--summary", action="store_true", help="print what the table finds")
    parser.add_argument("--jobs", type=int, default=2, help="rows revealed at once (default 2)")
    return parser.parse_args(argv)


def main(argv: List[str]) -> int:
    """Reveals the rows (or checks them, or prints the table); returns the exit status."""
    args = parse_args(argv)
    published = json.loads(PUBLISHED.read_text())["rows"] if PUBLISHED.exists() else []
    if args.table or args.summary:
        print(table(published) if args.table else summary(published))
        return 0
    shufadd = os.environ.get("SHUFADD", os.path.join(ROOT, "build", "release", "cli", "shufadd"))
    if not os.access(shufadd, os.X_OK):
        fail(f"no shufadd at {shufadd}: build it (cmake --preset release) or set SHUFADD")
    adapters = Path(shufadd).resolve().parent.parent / "adapters"
    every = rows()
    chosen = [r for r in every if not args.only or r["name"] in args.only]
    missing = set(args.only) - {r["name"] for r in chosen}
    if missing:
        print(f"tools/mpi: no row named {sorted(missing)[0]!r}", file=sys.stderr)
        return 2
    implementations = {r["implementation"] for r in chosen}
    for implementation in implementations:
        if not (adapters / IMPLEMENTATIONS[implementation]["adapter"]).exists():
            fail(f"no {IMPLEMENTATIONS[implementation]['adapter']} in {adapters}: build the adapters with "
                 f"{IMPLEMENTATIONS[implementation]['label']} installed")
    versions = {i: version(i) for i in implementations}
    by_name = {e["row"]: e for e in published}
    if not args.check and not args.only:
        chosen = [r for r in chosen if r["name"] not in by_name or "failed" in by_name[r["name"]]]
    differing = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        # A check draws into the work folder, leaving the published drawings as they are.
        pictures = WORK / "pictures" if args.check else PICTURES
        for entry in pool.map(lambda r: reveal(r, shufadd, adapters, versions, pictures), chosen):
            name = entry["row"]
            if "failed" in entry:
                print(f"tools/mpi: {name}: shufadd reveal failed: {entry['failed'][0]}", file=sys.stderr)
                differing += 1
            else:
                print(f"{name}: {short(entry['positions'][0]['tree'])}, same on every rank: "
                      f"{entry['same_on_every_rank']} ({entry['requests']} requests, {entry['seconds']} s)", flush=True)
            if args.check:
                before = by_name.get(name)
                if before is None or before.get("positions") != entry.get("positions") or \
                        before.get("same_on_every_rank") != entry.get("same_on_every_rank"):
                    print(f"tools/mpi: {name}: differs from docs/mpi.json", file=sys.stderr)
                    differing += 1
                continue
            by_name[name] = entry
            PUBLISHED.write_text(json.dumps({"rows": [by_name[r["name"]] for r in every if r["name"] in by_name]},
                                            indent=1) + "\n")
    if not args.check:
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "generated-text")], check=True)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
