// D port: a foreach loop over the shuffled values.
import port_workload;

/// Returns the sum of v, one running total.
double total(const double[] v) {
    double s = 0.0;
    foreach (x; v) s += x;
    return s;
}

void main(string[] args) {
    printLine(total(shuffledValues(seedArgument(args))));
}
