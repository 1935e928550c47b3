"""Python port: a for loop over the shuffled values."""

from port_workload import print_line, seed_argument, shuffled_values

v = shuffled_values(seed_argument())
s = 0.0
for x in v:
    s += x
print_line(s)
