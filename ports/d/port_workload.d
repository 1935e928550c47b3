// The probe workload for the D ports: the shuffled values and the report line.
module port_workload;

import core.stdc.stdlib : exit;
import std.conv : to, ConvException;
import std.stdio : stderr, writefln;
import std.string : strip;

enum n = 10_000; // entries in the table
enum uint initialState = 0x92D68CA2; // generator state at start; also mixed into every seed
enum uint seedMultiplier = 0x9E3779B1; // spreads a seed over 32 bits before mixing
enum uint drawModulus = 2_000_001; // a reduced draw lies in 0 … 2000000
enum int drawOffset = 1_000_000; // centres numerators on zero
enum double divisor = 1_000_000.0; // division scaling

/// Returns the xorshift (13, 17, 5) successor of state.
uint xorshift32(uint state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

/// Returns the values in the seed's visiting order.
double[] shuffledValues(uint seed) {
    auto values = new double[n];
    uint state = initialState;
    foreach (ref x; values) {
        state = xorshift32(state);
        x = (cast(int)(state % drawModulus) - drawOffset) / divisor;
    }
    auto order = new uint[n];
    foreach (i, ref o; order) o = cast(uint) i;
    state = (seed * seedMultiplier) ^ initialState;
    for (uint m = n; m >= 2; --m) {
        state = xorshift32(state);
        const j = state % m;
        const t = order[m - 1];
        order[m - 1] = order[j];
        order[j] = t;
    }
    auto v = new double[n];
    foreach (k, i; order) v[k] = values[i];
    return v;
}

/// Returns the seed in args[1] wrapped into 32 bits (0 when it is no integer); exits 2 when missing.
uint seedArgument(string[] args) {
    if (args.length < 2) {
        stderr.writeln("usage: port SEED");
        exit(2);
    }
    try
        return cast(uint) args[1].strip.to!long;
    catch (ConvException)
        return 0;
}

/// Prints the total's bit pattern as 16 lower-case hexadecimal digits.
void printLine(double total) {
    writefln("%016x", *cast(ulong*)&total);
}
