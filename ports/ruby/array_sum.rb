# Ruby port: Array#sum of the shuffled values.
require_relative 'port_workload'

PortWorkload.print_line(PortWorkload.shuffled_values(PortWorkload.seed_argument).sum)
