// The probe workload for the JavaScript ports: the shuffled values and the report line.
'use strict';

const N = 10000; // entries in the table
const INITIAL_STATE = 0x92d68ca2; // generator state at start; also mixed into every seed
const SEED_MULTIPLIER = 0x9e3779b1; // spreads a seed over 32 bits before mixing
const DRAW_MODULUS = 2000001; // a reduced draw lies in 0 … 2000000
const DRAW_OFFSET = 1000000; // centres numerators on zero
const DIVISOR = 1000000.0; // division scaling

// Returns the xorshift (13, 17, 5) successor of a 32-bit state, as an unsigned number.
function xorshift32(state) {
  state = (state ^ (state << 13)) >>> 0;
  state = (state ^ (state >>> 17)) >>> 0;
  state = (state ^ (state << 5)) >>> 0;
  return state;
}

// Returns the values in the seed's visiting order.
function shuffledValues(seed) {
  const values = new Float64Array(N);
  let state = INITIAL_STATE;
  for (let i = 0; i < N; i++) {
    state = xorshift32(state);
    values[i] = ((state % DRAW_MODULUS) - DRAW_OFFSET) / DIVISOR;
  }
  const order = Array.from({ length: N }, (_, i) => i);
  state = (Math.imul(seed | 0, SEED_MULTIPLIER | 0) ^ INITIAL_STATE) >>> 0;
  for (let m = N; m >= 2; m--) {
    state = xorshift32(state);
    const j = state % m;
    [order[m - 1], order[j]] = [order[j], order[m - 1]];
  }
  return order.map((i) => values[i]);
}

// Returns the seed in the first argument (wrapped into 32 bits); exits 2 when missing.
function seedArgument() {
  if (process.argv.length < 3) {
    process.stderr.write('usage: port SEED\n');
    process.exit(2);
  }
  const seed = BigInt.asIntN(32, BigInt(parseInt(process.argv[2], 10) || 0));
  return Number(seed);
}

// Prints the total's bit pattern as 16 lower-case hexadecimal digits.
function printLine(total) {
  const bits = new BigUint64Array(new Float64Array([total]).buffer)[0];
  process.stdout.write(bits.toString(16).padStart(16, '0') + '\n');
}

module.exports = { shuffledValues, seedArgument, printLine };
