"""The project's Python tools: the ports' survey and check, the adapters' protocol check, and
the writer of the golden headers. Run from the work tree, with its root on PYTHONPATH (the
commands in ports/, adapters/ and reference/ set it), not installed."""

import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # the repository, above this package
