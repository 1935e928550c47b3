// Compiled by a test with fast-math on and the build's strict options withheld: the
// floating-point guard must refuse it.
#include "workload/float_guard.h"

int main() { return 0; }
