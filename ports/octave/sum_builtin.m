% Octave port: sum() of the shuffled values.
source(fullfile(fileparts(mfilename('fullpath')), 'port_workload.m'));
print_line(sum(shuffled_values(seed_argument())));
