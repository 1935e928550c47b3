// Rust iter().sum() over the shuffled values.
include!("port_workload.rs");

fn main() {
    let v = shuffled_values(seed_argument());
    let s: f64 = v.iter().sum();
    print_line(s);
}
