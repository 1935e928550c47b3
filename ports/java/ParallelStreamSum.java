// Java parallel DoubleStream.sum() over the shuffled values.
import java.util.Arrays;

public final class ParallelStreamSum {
    public static void main(String[] args) {
        double[] v = PortWorkload.shuffledValues(PortWorkload.seedArgument(args));
        PortWorkload.printLine(Arrays.stream(v).parallel().sum());
    }
}
