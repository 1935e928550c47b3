"""Python port: pandas.Series.sum of the shuffled values (float64)."""

import pandas as pd
from port_workload import print_line, seed_argument, shuffled_values

v = shuffled_values(seed_argument())
print_line(float(pd.Series(v, dtype="float64").sum()))
