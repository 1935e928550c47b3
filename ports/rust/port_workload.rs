// The probe workload for the Rust ports: the value table, the seed's order, the shuffled copy
// a port sums, and the report line. Included by each port with `include!`.

/// Entries in the table.
const N: usize = 10000;
/// Generator state at start; also mixed into every seed.
const INITIAL_STATE: u32 = 0x92D6_8CA2;
/// Spreads a seed over 32 bits before mixing.
const SEED_MULTIPLIER: u32 = 0x9E37_79B1;
/// A draw reduced modulo this lies in 0 ..= 2000000.
const DRAW_MODULUS: u32 = 2_000_001;
/// Centres numerators on zero.
const DRAW_OFFSET: i32 = 1_000_000;
/// Division scaling.
const DIVISOR: f64 = 1_000_000.0;

/// Returns the xorshift (13, 17, 5) successor of state.
fn xorshift32(mut state: u32) -> u32 {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    state
}

/// Returns the values in the seed's visiting order.
fn shuffled_values(seed: i32) -> Vec<f64> {
    let mut state = INITIAL_STATE;
    let values: Vec<f64> = (0..N)
        .map(|_| {
            state = xorshift32(state);
            ((state % DRAW_MODULUS) as i32 - DRAW_OFFSET) as f64 / DIVISOR
        })
        .collect();
    let mut order: Vec<usize> = (0..N).collect();
    let mut state = (seed as u32).wrapping_mul(SEED_MULTIPLIER) ^ INITIAL_STATE;
    for n in (2..=N as u32).rev() {
        state = xorshift32(state);
        order.swap(n as usize - 1, (state % n) as usize);
    }
    order.iter().map(|&i| values[i]).collect()
}

/// Returns the seed in the first argument (wrapped into 32 bits); exits 2 when missing.
fn seed_argument() -> i32 {
    match std::env::args().nth(1) {
        Some(text) => text.trim().parse::<i64>().unwrap_or(0) as i32,
        None => {
            eprintln!("usage: port SEED");
            std::process::exit(2);
        }
    }
}

/// Prints the total's bit pattern as 16 lower-case hexadecimal digits.
fn print_line(total: f64) {
    println!("{:016x}", total.to_bits());
}
