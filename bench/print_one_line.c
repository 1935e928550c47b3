/* The floor of a run's cost: a static C program that prints one line and does nothing else. */
#include <stdio.h>

int main(void) { return puts("404034a3400b88c7") < 0; }
