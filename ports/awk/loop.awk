# gawk port: a for loop over the shuffled values. awk's numbers are binary64 doubles: the
# 32-bit generator stays below 2^53 with gawk's and/xor/lshift/rshift, and the total's bits
# are read off by scaling with powers of two (exact).
function xorshift32(s) {
    s = xor(s, and(lshift(s, 13), 4294967295))
    s = xor(s, rshift(s, 17))
    return xor(s, and(lshift(s, 5), 4294967295))
}
# Returns (a * b) mod 2^32 for 32-bit a and b, each product kept below 2^53.
function mul32(a, b) {
    return (and(a, 65535) * b + and(rshift(a, 16) * b, 65535) * 65536) % 4294967296
}
# Returns the 16 hexadecimal digits of the finite double x's bit pattern.
function bits(x,    sign, e, m, hi, lo) {
    sign = (x < 0 || (x == 0 && sprintf("%g", x) ~ /^-/)) ? 1 : 0
    if (sign) x = -x
    if (x == 0) { e = 0; m = 0 }
    else {
        e = 1023
        while (x >= 2) { x /= 2; e++ }
        while (x < 1 && e > 1) { x *= 2; e-- }
        if (x < 1) { e = 0; m = x * 2 ^ 52 } else m = (x - 1) * 2 ^ 52
    }
    hi = sign * 2147483648 + e * 1048576 + int(m / 4294967296)
    lo = m % 4294967296
    return sprintf("%08x%08x", hi, lo)
}
BEGIN {
    if (ARGC < 2) { print "usage: port SEED" > "/dev/stderr"; exit 2 }
    N = 10000  # entries in the table
    seed = (ARGV[1] ~ /^[ \t]*[-+]?[0-9]+[ \t]*$/) ? ARGV[1] + 0 : 0
    state = 2463534242  # 0x92D68CA2: generator state at start, mixed into every seed
    for (i = 0; i < N; i++) {
        state = xorshift32(state)
        values[i] = (state % 2000001 - 1000000) / 1000000.0
        order[i] = i
    }
    seed = seed % 4294967296; if (seed < 0) seed += 4294967296
    state = xor(mul32(seed, 2654435761), 2463534242)  # 0x9E3779B1 spreads the seed
    for (m = N; m >= 2; m--) {
        state = xorshift32(state)
        j = state % m
        t = order[m - 1]; order[m - 1] = order[j]; order[j] = t
    }
    s = 0.0
    for (k = 0; k < N; k++) s += values[order[k]]
    print bits(s)
    exit 0
}
