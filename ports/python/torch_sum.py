"""Python port: torch.sum of the shuffled values as a float64 tensor on the CPU."""

import torch
from port_workload import print_line, seed_argument, shuffled_values

v = shuffled_values(seed_argument())
print_line(float(torch.tensor(v, dtype=torch.float64).sum()))
