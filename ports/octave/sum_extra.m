% Octave port: sum(..., 'extra') of the shuffled values, the sum with extra precision.
source(fullfile(fileparts(mfilename('fullpath')), 'port_workload.m'));
print_line(sum(shuffled_values(seed_argument()), 'extra'));
