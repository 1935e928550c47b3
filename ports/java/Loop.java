// Java for loop over the shuffled values.
public final class Loop {
    public static void main(String[] args) {
        double[] v = PortWorkload.shuffledValues(PortWorkload.seedArgument(args));
        double s = 0.0;
        for (int i = 0; i < v.length; i++) s += v[i];
        PortWorkload.printLine(s);
    }
}
