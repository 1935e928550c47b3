# The probe workload for the Ruby ports: the shuffled values and the report line.
module PortWorkload
  N = 10_000 # entries in the table
  INITIAL_STATE = 0x92D68CA2 # generator state at start; also mixed into every seed
  SEED_MULTIPLIER = 0x9E3779B1 # spreads a seed over 32 bits before mixing
  DRAW_MODULUS = 2_000_001 # a reduced draw lies in 0 ... 2000000
  DRAW_OFFSET = 1_000_000 # centres numerators on zero
  DIVISOR = 1_000_000.0 # division scaling
  MASK32 = 0xFFFFFFFF # arithmetic modulo 2**32

  # Returns the xorshift (13, 17, 5) successor of a 32-bit state.
  def self.xorshift32(s)
    s ^= (s << 13) & MASK32
    s ^= s >> 17
    s ^ ((s << 5) & MASK32)
  end

  # Returns the values in the seed's visiting order.
  def self.shuffled_values(seed)
    state = INITIAL_STATE
    values = Array.new(N) do
      state = xorshift32(state)
      (state % DRAW_MODULUS - DRAW_OFFSET) / DIVISOR
    end
    order = (0...N).to_a
    state = (((seed & MASK32) * SEED_MULTIPLIER) & MASK32) ^ INITIAL_STATE
    N.downto(2) do |m|
      state = xorshift32(state)
      j = state % m
      order[m - 1], order[j] = order[j], order[m - 1]
    end
    order.map { |i| values[i] }
  end

  # Returns the seed in the first argument (0 when it is no integer); exits 2 when missing.
  def self.seed_argument
    if ARGV.empty?
      warn 'usage: port SEED'
      exit 2
    end
    Integer(ARGV[0].strip, 10)
  rescue ArgumentError
    0
  end

  # Prints the total's bit pattern as 16 lower-case hexadecimal digits.
  def self.print_line(total)
    puts [total].pack('G').unpack1('H*')
  end
end
