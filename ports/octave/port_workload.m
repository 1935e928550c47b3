1;
% The probe workload for the Octave ports: the shuffled values and the report line. The
% 32-bit generator runs in uint64 (shifts and masks exact), the values are doubles.

% Returns the xorshift (13, 17, 5) successor of a 32-bit state held in a uint64.
function s = xorshift32(s)
  mask = uint64(4294967295);  % arithmetic modulo 2^32
  s = bitxor(s, bitand(bitshift(s, 13), mask));
  s = bitxor(s, bitshift(s, -17));
  s = bitxor(s, bitand(bitshift(s, 5), mask));
end

% Returns the values (a row vector) in the seed's visiting order.
function v = shuffled_values(seed)
  n = 10000;                          % entries in the table
  initial_state = uint64(2463534242); % 0x92D68CA2: generator state at start, mixed into every seed
  seed_multiplier = uint64(2654435761); % 0x9E3779B1: spreads a seed over 32 bits
  two32 = 4294967296;                 % arithmetic modulo 2^32
  values = zeros(1, n);
  state = initial_state;
  for i = 1:n
    state = xorshift32(state);
    values(i) = (double(mod(state, uint64(2000001))) - 1000000) / 1000000;
  end
  order = 1:n;
  s32 = uint64(mod(seed, two32));
  product = mod(mod(s32, uint64(65536)) * seed_multiplier ...
                + mod(idivide(s32, uint64(65536), 'floor') * seed_multiplier, uint64(65536)) * uint64(65536), ...
                uint64(two32));
  state = bitxor(product, initial_state);
  for m = n:-1:2
    state = xorshift32(state);
    j = double(mod(state, uint64(m))) + 1;
    t = order(m); order(m) = order(j); order(j) = t;
  end
  v = values(order);
end

% Returns the seed in the first argument (0 when it is no integer); exits 2 when missing.
function seed = seed_argument()
  args = argv();
  if numel(args) < 1
    fputs(stderr, "usage: port SEED\n");
    exit(2);
  end
  seed = str2double(strtrim(args{1}));
  if isnan(seed) || seed != round(seed)
    seed = 0;
  end
end

% Prints the total's bit pattern as 16 lower-case hexadecimal digits.
function print_line(total)
  printf("%s\n", lower(num2hex(total)));
end
