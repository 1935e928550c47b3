"""Python port: the built-in sum() of the shuffled values."""

from port_workload import print_line, seed_argument, shuffled_values

v = shuffled_values(seed_argument())
print_line(sum(v))
