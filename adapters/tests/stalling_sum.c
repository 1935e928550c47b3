/* A routine for the flush test: a slow one (CALL_SECONDS a call) that adds in order for its
 * first STALL_AFTER calls, then never returns, as a routine busy with a large request. */
#define _POSIX_C_SOURCE 200809L
#include <time.h>
#include <unistd.h>

#include "serve.h"

/* Calls answered before the routine stalls. */
#define STALL_AFTER 3
/* Each call takes 0.2 s: longer than the adapter's bound on how long answers wait. */
#define CALL_NANOSECONDS 200000000L

double shufadd_routine(const double* values, size_t count) {
    static int calls = 0;
    if (++calls > STALL_AFTER)
        for (;;) pause();
    struct timespec call = {0, CALL_NANOSECONDS};
    nanosleep(&call, NULL);
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) sum += values[i];
    return sum;
}
