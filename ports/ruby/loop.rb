# Ruby port: an each loop over the shuffled values.
require_relative 'port_workload'

s = 0.0
PortWorkload.shuffled_values(PortWorkload.seed_argument).each { |x| s += x }
PortWorkload.print_line(s)
