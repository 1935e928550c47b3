"""Runs flake8 (configured in the repository's .flake8) over every Python file of the
repository: each *.py file and each script whose first line names python.

usage: python3 -m shufadd_tools.lint [--list]   (the repository's root on PYTHONPATH)

Exit status 0 when clean, 1 when flake8 complains or cannot run, 2 for usage, 77 (skipped)
when this Python has no flake8 (Debian: python3-flake8).
"""

import importlib.util
import os
import subprocess
import sys
from typing import Iterator, List, Sequence

from shufadd_tools import ROOT
from shufadd_tools.usage import UsageParser

SKIPPED = 77  # the status that tells CTest a test was skipped
PRUNED = ("build", "node_modules")  # folders of build output, never the project's sources
SHEBANG_BYTES = 128  # enough of a file's start to read its #! line


def is_python_script(path: str) -> bool:
    """Returns whether a file without the .py suffix starts with a #! line naming python."""
    with open(path, "rb") as f:
        first = f.read(SHEBANG_BYTES).split(b"\n", 1)[0]
    return first.startswith(b"#!") and b"python" in first


def python_files(root: str) -> Iterator[str]:
    """Yields every Python file under root, relative to it, in sorted order; build folders
    and hidden folders are left out."""
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith(".") and not d.startswith(PRUNED))
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.endswith(".py") or ("." not in name and os.path.isfile(path) and is_python_script(path)):
                yield os.path.relpath(path, root)


def main(argv: Sequence[str]) -> int:
    """Lints every Python file (or lists them, with --list); returns the exit status."""
    p = UsageParser(prog="lint", description=__doc__.split("\n\n")[0])
    p.add_argument("--list", action="store_true", help="print the files linted, one a line")
    args = p.parse_args(argv)
    files: List[str] = list(python_files(ROOT))
    if args.list:
        print("\n".join(files))
        return 0
    if importlib.util.find_spec("flake8") is None:
        print(f"skipped: {sys.executable} has no flake8 (Debian: python3-flake8)")
        return SKIPPED
    done = subprocess.run([sys.executable, "-m", "flake8", "--config", os.path.join(ROOT, ".flake8"), *files],
                          cwd=ROOT)
    if done.returncode == 0:
        print(f"lint: {len(files)} Python files clean")
    return 1 if done.returncode else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
