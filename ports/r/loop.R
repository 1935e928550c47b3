# R port: a for loop over the shuffled values.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "port_workload.R"))
v <- shuffled_values(seed_argument())
s <- 0
for (x in v) s <- s + x
print_line(s)
