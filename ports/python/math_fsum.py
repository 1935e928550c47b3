"""Python port: math.fsum of the shuffled values."""

import math
from port_workload import print_line, seed_argument, shuffled_values

v = shuffled_values(seed_argument())
print_line(math.fsum(v))
