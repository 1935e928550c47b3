(* OCaml port: Array.fold_left ( +. ) over the shuffled values (63-bit ints, binary64 floats). *)
let n = 10000 (* entries in the table *)
let initial_state = 0x92D68CA2 (* generator state at start; also mixed into every seed *)
let seed_multiplier = 0x9E3779B1 (* spreads a seed over 32 bits before mixing *)
let mask32 = 0xFFFFFFFF (* arithmetic modulo 2^32 *)

(* Returns the xorshift (13, 17, 5) successor of a 32-bit state. *)
let xorshift32 s =
  let s = s lxor ((s lsl 13) land mask32) in
  let s = s lxor (s lsr 17) in
  s lxor ((s lsl 5) land mask32)

(* Returns the values in the seed's visiting order. *)
let shuffled_values seed =
  let state = ref initial_state in
  let values = Array.init n (fun _ ->
    state := xorshift32 !state;
    float_of_int (!state mod 2000001 - 1000000) /. 1000000.0) in
  let order = Array.init n (fun i -> i) in
  (* Split the seed so that each product stays within 63 bits. *)
  let s32 = seed land mask32 in
  let product = ((s32 land 0xFFFF) * seed_multiplier
                 + (((s32 lsr 16) * seed_multiplier) land 0xFFFF) * 65536) land mask32 in
  state := product lxor initial_state;
  for m = n downto 2 do
    state := xorshift32 !state;
    let j = !state mod m in
    let t = order.(m - 1) in
    order.(m - 1) <- order.(j);
    order.(j) <- t
  done;
  Array.map (fun i -> values.(i)) order

let () =
  if Array.length Sys.argv < 2 then (prerr_endline "usage: port SEED"; exit 2);
  let seed = Option.value ~default:0 (int_of_string_opt (String.trim Sys.argv.(1))) in
  let s = Array.fold_left ( +. ) 0.0 (shuffled_values seed) in
  Printf.printf "%016Lx\n" (Int64.bits_of_float s)
