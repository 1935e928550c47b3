"""Python port: a for loop compiled by numba's @njit (no fastmath), over a float64 array."""

import numba
import numpy as np
from port_workload import print_line, seed_argument, shuffled_values


@numba.njit
def total(v):
    """Returns the sum of v, one running total."""
    s = 0.0
    for x in v:
        s += x
    return s


print_line(total(np.array(shuffled_values(seed_argument()), dtype=np.float64)))
