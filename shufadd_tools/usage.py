"""The argument parser of the package's commands: a usage error is one line on standard error,
naming the problem, and exit status 2."""

import argparse
import sys
from typing import NoReturn

USAGE_STATUS = 2  # the exit status of a usage error, as every command of the project uses it


class UsageParser(argparse.ArgumentParser):
    """An argument parser whose complaint is one line, "PROG: PROBLEM (see PROG --help)", and
    exit status 2."""

    def error(self, message: str) -> NoReturn:
        sys.stderr.write(f"{self.prog}: {message} (see {self.prog} --help)\n")
        sys.exit(USAGE_STATUS)
