"""Writes the survey's table as Markdown: every row's explain verdict, whether its lines
varied from run to run, and the simulated shape that reproduces it.

usage: table.py [--results FILE] [--matches FILE] [--out FILE]
"""

import json
import os
import sys
from typing import Any, Dict, List

from shufadd_tools import ROOT
from shufadd_tools.ports import survey_rows
from shufadd_tools.usage import UsageParser

DEFAULT_RESULTS = os.path.join(ROOT, "ports", "survey-lines.json")  # the survey's output
DEFAULT_MATCHES = os.path.join(ROOT, "build", "ports", "simulated.json")  # simulate.py match's output
DEFAULT_OUT = os.path.join(ROOT, "build", "ports", "table.md")  # the table written
SEEDS = 32  # explain's seeds per row


def verdict_text(record: Dict[str, Any]) -> str:
    """Returns explain's verdict in a few words: strict, the member it named, or none."""
    verdict = record["verdict"]
    if verdict == "explained":
        return "explained " + ", ".join(record["models"])
    return verdict


def variation_text(record: Dict[str, Any]) -> str:
    """Returns how the lines varied over the row's runs: "no", or seeds varying and the
    most distinct lines one seed printed."""
    if not record.get("varies"):
        return "no" if "runs" in record else ""
    distinct = record["distinct_lines"].values()
    varying = sum(1 for lines in distinct if len(lines) > 1)
    return f"{varying}/{SEEDS} seeds, up to {max(len(v) for v in distinct)} lines in {record['runs']} runs"


def simulated_text(rid: str, record: Dict[str, Any], matches: Dict[str, List[str]]) -> str:
    """Returns the simplest simulated shape reproducing the row, or what stands instead."""
    found = matches.get(rid, [])
    if found:
        return found[0] + (f" (+{len(found) - 1} equivalent)" if len(found) > 1 else "")
    if record["verdict"] in ("strict", "explained"):
        return "(family member)"
    if record.get("varies"):
        return "varies run to run; not simulated"
    return "-"


def main() -> int:
    """Writes the table; returns the exit status."""
    p = UsageParser(prog="table.py", description=__doc__.splitlines()[0])
    p.add_argument("--results", default=DEFAULT_RESULTS)
    p.add_argument("--matches", default=DEFAULT_MATCHES)
    p.add_argument("--out", default=DEFAULT_OUT)
    args = p.parse_args()
    with open(args.results) as f:
        rows = json.load(f)["rows"]
    with open(args.matches) as f:
        matches = json.load(f)
    out = ["| language | program | compiler | flags | threads | explain | varies | simulated shape |",
           "| --- | --- | --- | --- | --- | --- | --- | --- |"]
    order = [r["id"] for r in survey_rows.all_rows("/nonexistent")]
    for rid in sorted(rows, key=lambda i: order.index(i) if i in order else len(order)):
        r = rows[rid]
        cells = [r["language"], r["program"], r["compiler"], r["flags"] or "(default)", str(r["threads"] or ""),
                 verdict_text(r), variation_text(r), simulated_text(rid, r, matches)]
        out.append("| " + " | ".join(cells) + " |")
    with open(args.out, "w") as f:
        f.write("\n".join(out) + "\n")
    print(f"{len(rows)} rows written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
