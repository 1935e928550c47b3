// D port: std.algorithm.fold!"a + b" of the shuffled values, from 0.0.
import port_workload;
import std.algorithm : fold;

void main(string[] args) {
    printLine(shuffledValues(seedArgument(args)).fold!"a + b"(0.0));
}
