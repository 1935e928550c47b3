/* One running total of binary16 values in binary16, in index order, through the compiler's
 * _Float16 (GCC 12 or Clang 15 on x86-64 and Arm). Built with -DSHUFADD_BINARY16. */
#include <string.h>

#include "serve.h"

/* The compiler's binary16 (an extension to ISO C). */
__extension__ typedef _Float16 half;

uint16_t shufadd_routine(const uint16_t* values, size_t count) {
    half sum = 0;
    for (size_t i = 0; i < count; ++i) {
        half x;
        memcpy(&x, &values[i], sizeof x);
        sum = (half)(sum + x);
    }
    uint16_t bits;
    memcpy(&bits, &sum, sizeof bits);
    return bits;
}
