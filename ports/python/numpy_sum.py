"""Python port: numpy.sum of the shuffled values as a float64 array."""

import numpy as np
from port_workload import print_line, seed_argument, shuffled_values

v = shuffled_values(seed_argument())
print_line(float(np.sum(np.array(v, dtype=np.float64))))
