// Go port: a range loop over the shuffled values.
package main

import (
	"fmt"
	"math"
	"os"
	"strconv"
	"strings"
)

const (
	n              = 10000      // entries in the table
	initialState   = 0x92D68CA2 // generator state at start; also mixed into every seed
	seedMultiplier = 0x9E3779B1 // spreads a seed over 32 bits before mixing
	drawModulus    = 2000001    // a reduced draw lies in 0 … 2000000
	drawOffset     = 1000000    // centres numerators on zero
	divisor        = 1000000.0  // division scaling
)

// xorshift32 returns the xorshift (13, 17, 5) successor of state.
func xorshift32(state uint32) uint32 {
	state ^= state << 13
	state ^= state >> 17
	state ^= state << 5
	return state
}

// shuffledValues returns the values in the seed's visiting order.
func shuffledValues(seed int32) []float64 {
	values := make([]float64, n)
	state := uint32(initialState)
	for i := range values {
		state = xorshift32(state)
		values[i] = float64(int32(state%drawModulus)-drawOffset) / divisor
	}
	order := make([]int, n)
	for i := range order {
		order[i] = i
	}
	state = uint32(seed)*seedMultiplier ^ initialState
	for m := uint32(n); m >= 2; m-- {
		state = xorshift32(state)
		j := int(state % m)
		order[m-1], order[j] = order[j], order[m-1]
	}
	v := make([]float64, n)
	for k, i := range order {
		v[k] = values[i]
	}
	return v
}

func main() {
	if len(os.Args) < 2 {
		fmt.Fprintln(os.Stderr, "usage: port SEED")
		os.Exit(2)
	}
	seed, _ := strconv.ParseInt(strings.TrimSpace(os.Args[1]), 10, 64)
	v := shuffledValues(int32(seed))
	s := 0.0
	for _, x := range v {
		s += x
	}
	fmt.Printf("%016x\n", math.Float64bits(s))
}
