-- Lua port: a for loop over the shuffled values (Lua 5.4: 64-bit integers, binary64 floats).
local N = 10000 -- entries in the table
local INITIAL_STATE = 0x92D68CA2 -- generator state at start; also mixed into every seed
local SEED_MULTIPLIER = 0x9E3779B1 -- spreads a seed over 32 bits before mixing
local DRAW_MODULUS = 2000001 -- a reduced draw lies in 0 ... 2000000
local DRAW_OFFSET = 1000000 -- centres numerators on zero
local DIVISOR = 1000000.0 -- division scaling
local MASK32 = 0xFFFFFFFF -- arithmetic modulo 2^32

-- Returns the xorshift (13, 17, 5) successor of a 32-bit state.
local function xorshift32(s)
  s = s ~ ((s << 13) & MASK32)
  s = s ~ (s >> 17)
  return s ~ ((s << 5) & MASK32)
end

-- Returns the values in the seed's visiting order (a 1-based array).
local function shuffled_values(seed)
  local values, state = {}, INITIAL_STATE
  for i = 1, N do
    state = xorshift32(state)
    values[i] = (state % DRAW_MODULUS - DRAW_OFFSET) / DIVISOR
  end
  local order = {}
  for i = 1, N do order[i] = i end
  state = (((seed & MASK32) * SEED_MULTIPLIER) & MASK32) ~ INITIAL_STATE
  for m = N, 2, -1 do
    state = xorshift32(state)
    local j = state % m + 1
    order[m], order[j] = order[j], order[m]
  end
  local v = {}
  for k = 1, N do v[k] = values[order[k]] end
  return v
end

if not arg[1] then
  io.stderr:write("usage: port SEED\n")
  os.exit(2)
end
local seed = math.tointeger(tonumber((arg[1]:gsub("^%s+", ""):gsub("%s+$", "")))) or 0
local s = 0.0
for _, x in ipairs(shuffled_values(seed)) do s = s + x end
print(string.format("%016x", string.unpack("<i8", string.pack("<d", s))))
