#!/usr/bin/perl
# Perl port: a foreach loop over the shuffled values (64-bit integers, binary64 floats).
use strict;
use warnings;

use constant N               => 10000;         # entries in the table
use constant INITIAL_STATE   => 0x92D68CA2;    # generator state at start; also mixed into every seed
use constant SEED_MULTIPLIER => 0x9E3779B1;    # spreads a seed over 32 bits before mixing
use constant DRAW_MODULUS    => 2000001;       # a reduced draw lies in 0 ... 2000000
use constant DRAW_OFFSET     => 1000000;       # centres numerators on zero
use constant DIVISOR         => 1000000.0;     # division scaling
use constant MASK32          => 0xFFFFFFFF;    # arithmetic modulo 2**32

# Returns the xorshift (13, 17, 5) successor of a 32-bit state.
sub xorshift32 {
    my $s = shift;
    $s ^= ($s << 13) & MASK32;
    $s ^= $s >> 17;
    return $s ^ (($s << 5) & MASK32);
}

# Returns the values in the seed's visiting order.
sub shuffled_values {
    my $seed  = shift;
    my $state = INITIAL_STATE;
    my @values;
    for (1 .. N) {
        $state = xorshift32($state);
        push @values, ($state % DRAW_MODULUS - DRAW_OFFSET) / DIVISOR;
    }
    my @order = (0 .. N - 1);
    # The product of two 32-bit numbers overflows 64 bits' signed range: split the seed.
    my $s32 = $seed & MASK32;
    my $product = (($s32 & 0xFFFF) * SEED_MULTIPLIER + ((($s32 >> 16) * SEED_MULTIPLIER) & 0xFFFF) * 65536) & MASK32;
    $state = $product ^ INITIAL_STATE;
    for (my $m = N; $m >= 2; --$m) {
        $state = xorshift32($state);
        my $j = $state % $m;
        @order[$m - 1, $j] = @order[$j, $m - 1];
    }
    return map { $values[$_] } @order;
}

if (!@ARGV) {
    print STDERR "usage: port SEED\n";
    exit 2;
}
my ($text) = $ARGV[0] =~ /^\s*([-+]?\d+)\s*$/;
my $seed = defined $text ? $text : 0;
my $s = 0.0;
$s += $_ for shuffled_values($seed);
print unpack("H*", pack("d>", $s)), "\n";
