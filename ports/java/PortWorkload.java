// The probe workload for the Java ports: the shuffled values and the report line.
final class PortWorkload {
    /** Entries in the table. */
    static final int N = 10000;
    /** Generator state at start; also mixed into every seed. */
    static final int INITIAL_STATE = 0x92D68CA2;
    /** Spreads a seed over 32 bits before mixing. */
    static final int SEED_MULTIPLIER = 0x9E3779B1;
    /** A draw reduced modulo this lies in 0 … 2000000. */
    static final int DRAW_MODULUS = 2000001;
    /** Centres numerators on zero. */
    static final int DRAW_OFFSET = 1000000;
    /** Division scaling. */
    static final double DIVISOR = 1000000.0;

    private PortWorkload() {}

    /** Returns the xorshift (13, 17, 5) successor of state. */
    static int xorshift32(int state) {
        state ^= state << 13;
        state ^= state >>> 17;
        state ^= state << 5;
        return state;
    }

    /** Returns the values in the seed's visiting order. */
    static double[] shuffledValues(int seed) {
        double[] values = new double[N];
        int state = INITIAL_STATE;
        for (int i = 0; i < N; i++) {
            state = xorshift32(state);
            values[i] = (Integer.remainderUnsigned(state, DRAW_MODULUS) - DRAW_OFFSET) / DIVISOR;
        }
        int[] order = new int[N];
        for (int i = 0; i < N; i++) order[i] = i;
        state = seed * SEED_MULTIPLIER ^ INITIAL_STATE;
        for (int m = N; m >= 2; m--) {
            state = xorshift32(state);
            int j = Integer.remainderUnsigned(state, m);
            int t = order[m - 1];
            order[m - 1] = order[j];
            order[j] = t;
        }
        double[] v = new double[N];
        for (int k = 0; k < N; k++) v[k] = values[order[k]];
        return v;
    }

    /** Returns the seed in args[0] (wrapped into 32 bits); exits 2 when missing. */
    static int seedArgument(String[] args) {
        if (args.length < 1) {
            System.err.println("usage: port SEED");
            System.exit(2);
        }
        try {
            return (int) Long.parseLong(args[0].trim());
        } catch (NumberFormatException e) {
            return 0;
        }
    }

    /** Prints the total's bit pattern as 16 lower-case hexadecimal digits. */
    static void printLine(double total) {
        System.out.printf("%016x%n", Double.doubleToRawLongBits(total));
    }
}
