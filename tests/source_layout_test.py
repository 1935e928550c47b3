#!/usr/bin/env python3
"""The source layout of docs/development.md checked against the tree: every top-level source
folder has its bullet, and every folder the section names exists.

Usage: source_layout_test.py SOURCE_DIR

The section runs from the heading "## Source layout" to the next heading. A bullet's first
backticked word ending in "/" is the top-level folder it describes; every backticked word of the
section that ends in "/" is a folder, written from the repository root. A top-level source
folder is one that holds a CMakeLists.txt or a source file, or is one of ALWAYS_LISTED.
Exit status 0 when the layout and the tree agree, 1 otherwise (each difference listed), 2 for
usage.
"""
import argparse
import re
import sys
from pathlib import Path

# The page and the heading of its layout section.
PAGE = Path("docs") / "development.md"
HEADING = "## Source layout"
# Folders listed whatever they hold: scripts without a suffix, pages, data.
ALWAYS_LISTED = ("tools", "ports", "adapters", "docs", "bench", "tests")
# The endings of source files, which make a folder a source folder.
SOURCE_SUFFIXES = (".cpp", ".h", ".c", ".f90", ".py", ".cmake", ".sh")
# Top-level folders that are not sources: build outputs.
NOT_SOURCES = ("build",)
# A bullet's first folder, and any folder named in backticks.
BULLET_FOLDER = re.compile(r"^- `([^`/]+)/`")
NAMED_FOLDER = re.compile(r"`([^`\s]+)/`")


def layout_section(page: Path) -> list[str]:
    """Returns the lines of the page's layout section, or [] if it has none."""
    lines = page.read_text(encoding="utf-8").splitlines()
    if HEADING not in lines:
        return []
    start = lines.index(HEADING) + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("#")), len(lines))
    return lines[start:end]


def source_folders(source: Path) -> set[str]:
    """Returns the top-level source folders of the tree (hidden folders and build outputs aside)."""
    found = set()
    for folder in source.iterdir():
        if not folder.is_dir() or folder.name.startswith(".") or folder.name in NOT_SOURCES:
            continue
        holds_sources = (folder / "CMakeLists.txt").exists() or any(
            path.suffix in SOURCE_SUFFIXES for path in folder.rglob("*") if path.is_file())
        if holds_sources or folder.name in ALWAYS_LISTED:
            found.add(folder.name)
    return found


def differences(source: Path) -> list[str]:
    """Returns what differs between the layout section and the tree, each a line."""
    section = layout_section(source / PAGE)
    if not section:
        return [f"{PAGE}: no section {HEADING!r}"]
    listed = {m.group(1) for line in section if (m := BULLET_FOLDER.match(line))}
    named = {name for line in section for name in NAMED_FOLDER.findall(line)}
    found = [f"{PAGE}: the top-level folder {name}/ has no bullet in {HEADING!r}"
             for name in sorted(source_folders(source) - listed)]
    found += [f"{PAGE}: {HEADING!r} names {name}/, which does not exist"
              for name in sorted(listed | named) if not (source / name).is_dir()]
    return found


def main() -> int:
    """Checks the layout of the source folder given; returns the exit status."""
    parser = argparse.ArgumentParser(description="docs/development.md's source layout against the tree")
    parser.add_argument("source", type=Path, help="the repository's root")
    args = parser.parse_args()
    found = differences(args.source)
    for difference in found:
        print(f"FAIL: {difference}")
    if not found:
        print("source layout: every top-level source folder listed, every folder named exists")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
