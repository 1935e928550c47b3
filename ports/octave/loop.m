% Octave port: a for loop over the shuffled values.
source(fullfile(fileparts(mfilename('fullpath')), 'port_workload.m'));
s = 0;
for x = shuffled_values(seed_argument())
  s = s + x;
end
print_line(s);
