/* The floor of a run's cost: a static C program that prints one line and does nothing else.
   The line is shufadd_plain's for seed 7 (SHUFADD_LINE, from tests/golden_lines.txt). */
#include <stdio.h>

int main(void) { return puts(SHUFADD_LINE) < 0; }
