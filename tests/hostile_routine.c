/* A summation routine served over reveal's line protocol that misbehaves as its options say:
 * the hostile routines whose verdicts the reveal tests assert.
 *
 *   hostile_routine strict        one running total in index order (the honest routine)
 *   hostile_routine switch K      strict order for the first K calls, reverse order after them
 *   hostile_routine kahan         Kahan's compensated sum in index order
 *   hostile_routine sign          strict order, or reverse order when the first value is negative
 *   hostile_routine rare P        strict order, but every P-th call in reverse order
 *   hostile_routine reorder       strict order, the answers to the requests read together given
 *                                 in reverse order
 *   hostile_routine negzero       strict order, a total of +0 answered as -0
 *   hostile_routine threads T     T contiguous chunks summed in order, their totals added in an
 *                                 order drawn anew for every call (threads finishing as they may)
 *   hostile_routine lowbits       strict order, or reverse order when the first value's lowest
 *                                 four bits are 0101 (one ordinary value in 16, no chosen one)
 *   hostile_routine swapped K     strict order but for values K and K + 1, added the other way
 *                                 round (K + 1 before K): one addition off a known shape
 *   hostile_routine again         strict order, but a request of other values than 1.0 and
 *                                 ±2^80 asked before, though not just before, in reverse order
 *                                 (a cache of the last answer in front of a routine that changes)
 *
 * Requests are "N INDEX=HEX ..." lines (every value 1.0 but those listed); each answer is the
 * 16 lower-case hexadecimal digits of the sum's bit pattern. Exits 0 at the end of input, 1 on a
 * malformed request, 2 for usage. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <math.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Bytes read from standard input at once. */
#define READ_BYTES ((size_t)1 << 16)
/* Most threads of the mode "threads". */
#define MAX_THREADS 64
/* Most requests the mode "again" remembers. */
#define MAX_REMEMBERED 65536
/* The bit patterns of 2^80 and -2^80, and FNV-1a's offset basis and prime. */
#define PLUS_2P80 0x44f0000000000000u
#define MINUS_2P80 0xc4f0000000000000u
#define FNV_BASIS 0xcbf29ce484222325u
#define FNV_PRIME 0x100000001b3u

enum mode { strict, switching, kahan, sign, rare, reorder, negzero, threads, again, lowbits, swapped };

static enum mode how;
static unsigned long long parameter; /* K, P or T */
static unsigned long long calls;     /* calls of the routine so far */
static uint64_t draws = 0x9e3779b97f4a7c15u;
static uint64_t remembered[MAX_REMEMBERED]; /* hashes of the requests of other values seen */
static size_t remembered_count;
static uint64_t last_request; /* the hash of the request just before */

/* Returns the next of a fixed sequence of pseudo-random numbers (xorshift64). */
static uint64_t draw(void) {
    draws ^= draws << 13;
    draws ^= draws >> 7;
    draws ^= draws << 17;
    return draws;
}

static double in_order(const double* v, size_t n) {
    double s = 0.0;
    for (size_t i = 0; i < n; ++i) s += v[i];
    return s;
}

static double reversed(const double* v, size_t n) {
    double s = 0.0;
    for (size_t i = n; i-- > 0;) s += v[i];
    return s;
}

/* In index order but for values k and k + 1, which are added k + 1 first. */
static double swapped_pair(const double* v, size_t n, size_t k) {
    double s = 0.0;
    for (size_t i = 0; i < n; ++i) s += i == k && k + 1 < n ? v[k + 1] : i == k + 1 ? v[k] : v[i];
    return s;
}

static double kahan_sum(const double* v, size_t n) {
    double s = 0.0, c = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double y = v[i] - c, t = s + y;
        c = (t - s) - y;
        s = t;
    }
    return s;
}

/* T balanced contiguous chunks (the first n mod T one longer), summed in order, their totals
 * added in a random order. */
static double chunks_any_order(const double* v, size_t n) {
    double part[MAX_THREADS];
    const size_t t = (size_t)parameter, q = n / t, r = n % t;
    for (size_t k = 0, first = 0; k < t; ++k) {
        const size_t size = q + (k < r ? 1 : 0);
        part[k] = in_order(v + first, size);
        first += size;
    }
    for (size_t k = t; k > 1; --k) {
        const size_t j = (size_t)(draw() % k);
        const double x = part[k - 1];
        part[k - 1] = part[j];
        part[j] = x;
    }
    return in_order(part, t);
}

/* Returns whether the request of hash h (other values than 1.0 and +-2^80: ordinary) was asked
 * before, not just before, and remembers it. */
static int asked_again(uint64_t h, int ordinary) {
    int seen = 0;
    for (size_t k = 0; k < remembered_count; ++k) seen = seen || remembered[k] == h;
    if (ordinary && !seen && remembered_count < MAX_REMEMBERED) remembered[remembered_count++] = h;
    const int again = ordinary && seen && h != last_request;
    last_request = h;
    return again;
}

/* The hash of the request being answered, and whether it sets other values than +-2^80. */
static uint64_t request_hash;
static int request_ordinary;

/* The routine as the mode makes it. */
static double routine(const double* v, size_t n) {
    ++calls;
    switch (how) {
        case lowbits: {
            uint64_t first;
            memcpy(&first, &v[0], sizeof first);
            return (first & 0xf) == 0x5 ? reversed(v, n) : in_order(v, n);
        }
        case again:
            return asked_again(request_hash, request_ordinary) ? reversed(v, n) : in_order(v, n);
        case switching:
            return calls <= parameter ? in_order(v, n) : reversed(v, n);
        case kahan:
            return kahan_sum(v, n);
        case sign:
            return signbit(v[0]) ? reversed(v, n) : in_order(v, n);
        case rare:
            return calls % parameter == 0 ? reversed(v, n) : in_order(v, n);
        case negzero: {
            const double s = in_order(v, n);
            return s == 0.0 ? -0.0 : s;
        }
        case threads:
            return chunks_any_order(v, n);
        case swapped:
            return swapped_pair(v, n, (size_t)parameter);
        default:
            return in_order(v, n);
    }
}

static double* values;
static size_t capacity;

/* Returns the sum request line [p, end) asks for; exits 1 if it is malformed. */
static double sum_of(const char* p, const char* end) {
    char* after;
    const unsigned long long n = strtoull(p, &after, 10);
    if (after == p || n == 0) {
        fprintf(stderr, "hostile_routine: a request without its count\n");
        exit(1);
    }
    if (n > capacity) {
        values = realloc(values, n * sizeof *values);
        if (values == NULL) exit(1);
        capacity = n;
    }
    for (size_t i = 0; i < n; ++i) values[i] = 1.0;
    request_hash = FNV_BASIS;
    for (const char* c = p; c < end; ++c) request_hash = (request_hash ^ (unsigned char)*c) * FNV_PRIME;
    request_ordinary = 0;
    for (p = after; p < end && *p == ' ';) {
        const unsigned long long index = strtoull(p + 1, &after, 10);
        if (*after != '=' || index >= n) {
            fprintf(stderr, "hostile_routine: a malformed item\n");
            exit(1);
        }
        const uint64_t bits = strtoull(after + 1, &after, 16);
        memcpy(&values[index], &bits, sizeof bits);
        request_ordinary = request_ordinary || (bits != PLUS_2P80 && bits != MINUS_2P80);
        p = after;
    }
    return routine(values, (size_t)n);
}

/* Writes answers[0..count) in order, or in reverse order for the mode "reorder". */
static void write_answers(const double* answers, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        uint64_t bits;
        memcpy(&bits, &answers[how == reorder ? count - 1 - k : k], sizeof bits);
        printf("%016llx\n", (unsigned long long)bits);
    }
    fflush(stdout);
}

/* Returns whether more input is waiting on standard input. */
static int input_waiting(void) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

int main(int argc, char** argv) {
    static const char* const names[] = {"strict",  "switch",  "kahan", "sign",    "rare",   "reorder",
                                        "negzero", "threads", "again", "lowbits", "swapped"};
    int known = -1;
    for (int k = 0; argc >= 2 && k < (int)(sizeof names / sizeof names[0]); ++k) {
        if (strcmp(argv[1], names[k]) == 0) known = k;
    }
    const int wants_number = known == switching || known == rare || known == threads || known == swapped;
    if (known < 0 || argc != (wants_number ? 3 : 2)) {
        fprintf(stderr,
                "usage: hostile_routine strict|switch K|kahan|sign|rare P|reorder|negzero|threads T|again|lowbits|"
                "swapped K\n");
        return 2;
    }
    how = (enum mode)known;
    parameter = wants_number ? strtoull(argv[2], NULL, 10) : 0;
    if (wants_number && (parameter == 0 || (how == threads && parameter > MAX_THREADS))) return 2;
    char* input = malloc(READ_BYTES);
    size_t size = READ_BYTES, used = 0, answered = 0;
    double* answers = NULL;
    size_t held = 0, answers_capacity = 0;
    for (;;) {
        if (used == size) {
            input = realloc(input, size *= 2);
            if (input == NULL) return 1;
        }
        const ssize_t got = read(STDIN_FILENO, input + used, size - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += (size_t)got;
        char* newline;
        while ((newline = memchr(input + answered, '\n', used - answered)) != NULL) {
            if (held == answers_capacity) {
                answers = realloc(answers, (answers_capacity = 2 * answers_capacity + 16) * sizeof *answers);
                if (answers == NULL) return 1;
            }
            answers[held++] = sum_of(input + answered, newline);
            answered = (size_t)(newline + 1 - input);
        }
        memmove(input, input + answered, used - answered);
        used -= answered;
        answered = 0;
        if (!input_waiting()) {
            write_answers(answers, held);
            held = 0;
        }
    }
    write_answers(answers, held);
    free(answers);
    free(input);
    free(values);
    return 0;
}
