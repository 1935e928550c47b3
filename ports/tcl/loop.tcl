# Tcl port: a foreach loop over the shuffled values (integers of any size, binary64 floats).
set N 10000                ;# entries in the table
set INITIAL_STATE 0x92D68CA2 ;# generator state at start; also mixed into every seed
set SEED_MULTIPLIER 0x9E3779B1 ;# spreads a seed over 32 bits before mixing
set MASK32 0xFFFFFFFF      ;# arithmetic modulo 2**32

# Returns the xorshift (13, 17, 5) successor of a 32-bit state.
proc xorshift32 {s} {
    set s [expr {$s ^ (($s << 13) & 0xFFFFFFFF)}]
    set s [expr {$s ^ ($s >> 17)}]
    return [expr {$s ^ (($s << 5) & 0xFFFFFFFF)}]
}

# Returns the values (a list) in the seed's visiting order.
proc shuffled_values {seed} {
    global N INITIAL_STATE SEED_MULTIPLIER MASK32
    set state $INITIAL_STATE
    set values {}
    for {set i 0} {$i < $N} {incr i} {
        set state [xorshift32 $state]
        lappend values [expr {($state % 2000001 - 1000000) / 1000000.0}]
    }
    set order {}
    for {set i 0} {$i < $N} {incr i} { lappend order $i }
    set state [expr {((($seed & $MASK32) * $SEED_MULTIPLIER) & $MASK32) ^ $INITIAL_STATE}]
    for {set m $N} {$m >= 2} {incr m -1} {
        set state [xorshift32 $state]
        set j [expr {$state % $m}]
        set t [lindex $order [expr {$m - 1}]]
        lset order [expr {$m - 1}] [lindex $order $j]
        lset order $j $t
    }
    set v {}
    foreach i $order { lappend v [lindex $values $i] }
    return $v
}

if {$argc < 1} {
    puts stderr "usage: port SEED"
    exit 2
}
set text [string trim [lindex $argv 0]]
set seed [expr {[string is entier -strict $text] ? $text : 0}]
set s 0.0
foreach x [shuffled_values $seed] { set s [expr {$s + $x}] }
binary scan [binary format Q $s] H* hex
puts $hex
