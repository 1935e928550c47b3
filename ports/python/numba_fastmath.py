"""Python port: the same loop compiled by numba's @njit(fastmath=True)."""

import numba
import numpy as np
from port_workload import print_line, seed_argument, shuffled_values


@numba.njit(fastmath=True)
def total(v):
    """Returns the sum of v, a running total the compiler may reassociate."""
    s = 0.0
    for x in v:
        s += x
    return s


print_line(total(np.array(shuffled_values(seed_argument()), dtype=np.float64)))
