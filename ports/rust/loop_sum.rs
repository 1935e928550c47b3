// Rust for loop over the shuffled values.
include!("port_workload.rs");

fn main() {
    let v = shuffled_values(seed_argument());
    let mut s = 0.0_f64;
    for x in &v {
        s += x;
    }
    print_line(s);
}
