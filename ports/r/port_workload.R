# The probe workload for the R ports: the shuffled values and the report line. R's integers
# are 32-bit signed, so the 32-bit generator is carried in doubles (exact below 2^53) and its
# exclusive-or done on 16-bit halves.
N <- 10000             # entries in the table
INITIAL_STATE <- 0x92D68CA2  # generator state at start; also mixed into every seed
SEED_MULTIPLIER <- 0x9E3779B1  # spreads a seed over 32 bits before mixing
DRAW_MODULUS <- 2000001  # a reduced draw lies in 0 ... 2000000
DRAW_OFFSET <- 1000000   # centres numerators on zero
DIVISOR <- 1000000     # division scaling
TWO16 <- 65536         # one 16-bit half
TWO32 <- 4294967296    # arithmetic modulo 2^32

# Returns the exclusive-or of two 32-bit values held in doubles.
xor32 <- function(a, b) {
  hi <- bitwXor(as.integer(a %/% TWO16), as.integer(b %/% TWO16))
  lo <- bitwXor(as.integer(a %% TWO16), as.integer(b %% TWO16))
  hi * TWO16 + lo
}

# Returns the xorshift (13, 17, 5) successor of a 32-bit state.
xorshift32 <- function(s) {
  s <- xor32(s, (s * 8192) %% TWO32)
  s <- xor32(s, s %/% 131072)
  xor32(s, (s * 32) %% TWO32)
}

# Returns (a * b) mod 2^32 for 32-bit a and b, each product kept below 2^53.
mul32 <- function(a, b) {
  lo <- a %% TWO16
  hi <- a %/% TWO16
  (lo * b + ((hi * b) %% TWO16) * TWO16) %% TWO32
}

# Returns the values in the seed's visiting order.
shuffled_values <- function(seed) {
  values <- numeric(N)
  state <- INITIAL_STATE
  for (i in 1:N) {
    state <- xorshift32(state)
    values[i] <- (state %% DRAW_MODULUS - DRAW_OFFSET) / DIVISOR
  }
  order <- 0:(N - 1)
  state <- xor32(mul32(seed %% TWO32, SEED_MULTIPLIER), INITIAL_STATE)
  for (m in N:2) {
    state <- xorshift32(state)
    j <- state %% m
    t <- order[m]
    order[m] <- order[j + 1]
    order[j + 1] <- t
  }
  values[order + 1]
}

# Returns the seed in the first argument (0 when it is no integer); stops with status 2 when missing.
seed_argument <- function() {
  args <- commandArgs(trailingOnly = TRUE)
  if (length(args) < 1) {
    cat("usage: port SEED\n", file = stderr())
    quit(status = 2)
  }
  seed <- suppressWarnings(as.numeric(trimws(args[1])))
  if (is.na(seed) || seed != round(seed)) 0 else seed
}

# Prints the total's bit pattern as 16 lower-case hexadecimal digits.
print_line <- function(total) {
  cat(paste(rev(as.character(writeBin(total, raw(), endian = "little"))), collapse = ""), "\n", sep = "")
}
