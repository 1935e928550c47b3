"""The independent model of users' builds: the probe's workload and the summation shapes found
in the ports, each added one rounded addition at a time in Python floats (exact fractions for
the correctly rounded sum); it runs neither the ports nor the project's own code."""
