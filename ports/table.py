#!/usr/bin/env python3
"""ports/table.py: writes the survey's table as Markdown.

The command of shufadd_tools.ports.table (its --help tells the rest): it runs that module with the
repository's root on PYTHONPATH, where the package is found, under the same Python."""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))  # the repository, which holds the package
MODULE = "shufadd_tools.ports.table"  # the module that does the work
# Python's option that keeps the working folder off the module path (3.11 on), so that no file
# there can stand in for a module.
SAFE_PATH = ["-P"] if sys.version_info >= (3, 11) else []

if __name__ == "__main__":
    os.environ["PYTHONPATH"] = os.pathsep.join(p for p in (ROOT, os.environ.get("PYTHONPATH")) if p)
    os.execv(sys.executable, [sys.executable, *SAFE_PATH, "-m", MODULE, *sys.argv[1:]])
