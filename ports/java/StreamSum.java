// Java DoubleStream.sum() over the shuffled values.
import java.util.Arrays;

public final class StreamSum {
    public static void main(String[] args) {
        double[] v = PortWorkload.shuffledValues(PortWorkload.seedArgument(args));
        PortWorkload.printLine(Arrays.stream(v).sum());
    }
}
