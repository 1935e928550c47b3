# R port: the built-in sum() of the shuffled values.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "port_workload.R"))
print_line(sum(shuffled_values(seed_argument())))
