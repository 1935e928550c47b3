// D port: std.algorithm.sum of the shuffled values.
import port_workload;
import std.algorithm : sum;

void main(string[] args) {
    printLine(shuffledValues(seedArgument(args)).sum);
}
