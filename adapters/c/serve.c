/* The C adapter's request loop and main (serve.h says how to plug a routine in). */
#define _POSIX_C_SOURCE 200809L
#include "serve.h"

#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* The largest N a request may ask for: 2^27 values (1 GiB of binary64). A larger count is taken
 * for a mistake rather than allocated; 2^27 is also where sums of ones stop vanishing beside the
 * 2^80 that revealing requests mask with. */
#define MAX_COUNT ((size_t)1 << 27)
/* The longest request line accepted, in bytes: far more than the items of any sensible request. */
#define MAX_LINE_BYTES ((size_t)1 << 30)
/* The first size of the input buffer, which doubles while a line does not fit. */
#define FIRST_INPUT_BYTES ((size_t)1 << 16)
/* Room first made for the indexes a request sets; it doubles when more come. */
#define FIRST_ITEMS 64
/* Answers are gathered here and written at once when no more input is waiting, when the buffer
 * is full, or before a call of the routine once the oldest of them has waited FLUSH_NANOSECONDS
 * or the last call took as long: a slow routine's answers arrive while it works through a long
 * run of requests, each at most one call after the bound. */
#define OUTPUT_BYTES ((size_t)1 << 16)
/* How long answers may wait in the buffer before the next call of the routine: 0.1 s. */
#define FLUSH_NANOSECONDS 100000000LL
#define NANOSECONDS_PER_SECOND 1000000000LL
/* Hexadecimal digits of a value's bit pattern in a request. */
#define HEX_DIGITS ((int)(2 * sizeof(shufadd_value)))
/* Hexadecimal digits of an answer: 4, 8, 16, or 20 for the x87's 80 bits of a long double; an
 * answer is those and a newline. */
#define ANSWER_DIGITS (sizeof(shufadd_answer) <= 8 ? (int)(2 * sizeof(shufadd_answer)) : X87_DIGITS)
#define X87_DIGITS 20
#define ANSWER_BYTES (ANSWER_DIGITS + 1)
/* The bit pattern of 1.0 in the values' format, the value of every index a request leaves out. */
#if defined(SHUFADD_BINARY16)
#define ONE_BITS 0x3c00u
#define HEX_DIGITS_TEXT "4"
#elif defined(SHUFADD_BFLOAT16)
#define ONE_BITS 0x3f80u
#define HEX_DIGITS_TEXT "4"
#elif defined(SHUFADD_BINARY32)
#define ONE_BITS 0x3f800000u
#define HEX_DIGITS_TEXT "8"
#else
#define ONE_BITS 0x3ff0000000000000u
#define HEX_DIGITS_TEXT "16"
#endif
/* How much of a bad line its message quotes. */
#define QUOTED_BYTES 48
/* The variable that sets the offset of the values in their buffer, in values, and its most:
 * with it, the buffer starts at a multiple of BUFFER_ALIGNMENT bytes and the values that many
 * values after (0: aligned); without it, they start where malloc puts them. */
#define OFFSET_VARIABLE "SHUFADD_OFFSET"
#define MAX_OFFSET 511
/* The alignment of the buffer under SHUFADD_OFFSET: a cache line, and a whole AVX-512 vector. */
#define BUFFER_ALIGNMENT 64
/* Set to 1 to flush after every answer instead (only to measure what that costs). */
#ifndef SHUFADD_SERVE_FLUSH_EACH_ANSWER
#define SHUFADD_SERVE_FLUSH_EACH_ANSWER 0
#endif

struct server {
    shufadd_routine_fn routine;
    shufadd_totals_fn totals_routine;         /* instead of routine, for several totals */
    shufadd_dot_fn dot_routine;               /* instead of routine, for products */
    shufadd_dot_totals_fn dot_totals_routine; /* instead of routine, for several totals of products */
    shufadd_value* weights;                   /* capacity weights, each 1.0 between requests (products only) */
    shufadd_value* weight_buffer;             /* where the weights lie, at the values' offset */
    size_t totals;                            /* totals an answer gives */
    shufadd_answer* sums;                     /* room for them */
    const char* program;
    unsigned long long request; /* 1-based number of the request being answered */
    shufadd_value* values;      /* capacity values, each fill between requests */
    uint64_t fill;              /* the bit pattern of the values outside a request's items */
    size_t capacity;
    shufadd_value* buffer; /* where values lie: offset values after its start under SHUFADD_OFFSET */
    long offset;           /* the offset in values, or -1 without SHUFADD_OFFSET (values is buffer) */
    size_t* changed;       /* the indexes the current request set */
    size_t changed_count, changed_capacity;
    char* input; /* bytes read; [start, end) not yet answered */
    size_t input_size, start, end;
    char output[OUTPUT_BYTES]; /* answers not yet written */
    size_t output_used;
    long long oldest;    /* when the first answer in output was made, in monotonic nanoseconds */
    long long last_call; /* nanoseconds the routine's last call took */
};

/* Returns the monotonic clock in nanoseconds. */
static long long now_nanoseconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * NANOSECONDS_PER_SECOND + t.tv_nsec;
}

/* Hands the gathered answers to standard output; returns 0, or the errno of the failed write. */
static int write_answers(struct server* s) {
    const char* data = s->output;
    size_t size = s->output_used;
    s->output_used = 0;
    while (size > 0) {
        ssize_t done = write(STDOUT_FILENO, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return errno;
        data += done;
        size -= (size_t)done;
    }
    return 0;
}

/* Delivers the answers already made, then prints "PROGRAM: MESSAGE" as one line on standard
 * error; returns 1, the status of a failure. */
static int fail(struct server* s, const char* format, ...) {
    (void)write_answers(s); /* a failure to write them is not what this message is about */
    va_list args;
    va_start(args, format);
    fprintf(stderr, "%s: ", s->program);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    return 1;
}

/* Writes the gathered answers; returns 0, or 1 after saying why they could not be written. */
static int flush_answers(struct server* s) {
    int error = write_answers(s);
    if (error == 0) return 0;
    fprintf(stderr, "%s: cannot write the answers: %s\n", s->program, strerror(error));
    return 1;
}

/* Returns how many bytes of [from, to) a message quotes: all, up to QUOTED_BYTES. */
static int quoted_length(const char* from, const char* to) {
    return to - from < QUOTED_BYTES ? (int)(to - from) : QUOTED_BYTES;
}

/* Says that request line [line, end) is malformed, what was expected and how it begins;
 * returns 1. */
static int malformed(struct server* s, const char* line, const char* end, const char* expected) {
    char quoted[QUOTED_BYTES + 1];
    int length = quoted_length(line, end);
    for (int i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)line[i];
        quoted[i] = (c >= ' ' && c < 0x7f) ? (char)c : '?';
    }
    quoted[length] = '\0';
    return fail(s, "request %llu is malformed: expected %s, in \"%s%s\"", s->request, expected, quoted,
                end - line > QUOTED_BYTES ? "..." : "");
}

/* Reads the decimal digits at p (none before end counts as none); returns the position after
 * them and sets *value, which saturates at SIZE_MAX. */
static const char* read_decimal(const char* p, const char* end, size_t* value) {
    size_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        /* Saturated once another digit could overflow: far above any count or index taken. */
        v = v > (SIZE_MAX - 9) / 10 ? SIZE_MAX : v * 10 + (size_t)(*p - '0');
    }
    *value = v;
    return p;
}

/* The value 0-15 of each byte that is a hexadecimal digit (either case), -1 for any other:
 * a request may list millions of digits. Filled by fill_hex_values. */
static signed char hex_values[256];

/* Fills hex_values. */
static void fill_hex_values(void) {
    for (int c = 0; c < 256; ++c) {
        hex_values[c] = (signed char)(c >= '0' && c <= '9'   ? c - '0'
                                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                             : -1);
    }
}

/* Returns the value 0-15 of hexadecimal digit c (either case), or -1 for any other byte. */
static int hex_value(char c) { return hex_values[(unsigned char)c]; }

/* Reads exactly HEX_DIGITS hexadecimal digits at p, followed by end, a space or (when weighted
 * is set) the '*' of a weight; returns the position after them and sets *bits, or returns NULL
 * when they are not there. */
static const char* read_weighted_bits(const char* p, const char* end, uint64_t* bits, int weighted) {
    if (end - p < HEX_DIGITS) return NULL;
    uint64_t b = 0;
    int any_bad = 0; /* the digits are read without a branch each, and judged together */
    for (int i = 0; i < HEX_DIGITS; ++i) {
        int digit = hex_value(p[i]);
        any_bad |= digit;
        b = b << 4 | (uint64_t)(digit & 0xf);
    }
    if (any_bad < 0) return NULL;
    p += HEX_DIGITS;
    if (p < end && *p != ' ' && !(weighted && *p == '*')) return NULL;
    *bits = b;
    return p;
}

/* As read_weighted_bits, the digits followed by end or a space only. */
static const char* read_bits(const char* p, const char* end, uint64_t* bits) {
    return read_weighted_bits(p, end, bits, 0);
}

/* Returns whether s serves a routine of products. */
static int takes_weights(const struct server* s) { return s->dot_routine != NULL || s->dot_totals_routine != NULL; }

/* Returns the value of the values' format whose bit pattern is bits. */
static shufadd_value value_of(uint64_t bits) {
#if defined(SHUFADD_BINARY16) || defined(SHUFADD_BFLOAT16)
    return (uint16_t)bits;
#elif defined(SHUFADD_BINARY32)
    uint32_t narrow = (uint32_t)bits;
    float value;
    memcpy(&value, &narrow, sizeof value);
    return value;
#else
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
#endif
}

/* Returns a buffer of count values with the first capacity of held (which lie in buffer) copied
 * to the same offset, aligned as SHUFADD_OFFSET asks when it is set, buffer released; NULL (buffer
 * kept) when memory runs out. */
static shufadd_value* grown_buffer(struct server* s, shufadd_value* buffer, const shufadd_value* held, size_t count) {
    if (s->offset < 0) return realloc(buffer, count * sizeof(shufadd_value));
    void* fresh = NULL;
    if (posix_memalign(&fresh, BUFFER_ALIGNMENT, (count + (size_t)s->offset) * sizeof(shufadd_value)) != 0) return NULL;
    shufadd_value* grown = fresh;
    if (s->capacity > 0) memcpy(grown + s->offset, held, s->capacity * sizeof(shufadd_value));
    free(buffer);
    return grown;
}

/* Makes room for count values, the new ones the fill; returns 0, or 1 when memory runs out. */
static int hold_values(struct server* s, size_t count) {
    if (count <= s->capacity) return 0;
    size_t offset = s->offset < 0 ? 0 : (size_t)s->offset;
    if (takes_weights(s)) { /* the weights first: grown, they are kept even if the values cannot be */
        shufadd_value* weights = grown_buffer(s, s->weight_buffer, s->weights, count);
        if (weights == NULL) return fail(s, "request %llu: cannot allocate %zu weights", s->request, count);
        s->weight_buffer = weights;
        s->weights = weights + offset;
        for (size_t i = s->capacity; i < count; ++i) s->weights[i] = value_of(ONE_BITS);
    }
    shufadd_value* grown = grown_buffer(s, s->buffer, s->values, count);
    if (grown == NULL) return fail(s, "request %llu: cannot allocate %zu values", s->request, count);
    s->buffer = grown;
    s->values = grown + offset;
    for (size_t i = s->capacity; i < count; ++i) s->values[i] = value_of(s->fill);
    s->capacity = count;
    return 0;
}

/* Reads SHUFADD_OFFSET into s->offset (-1 when it is not set); returns 0, or 1 after saying
 * that it is not a number of values from 0 to MAX_OFFSET. */
static int read_offset(struct server* s) {
    const char* text = getenv(OFFSET_VARIABLE);
    s->offset = -1;
    if (text == NULL) return 0;
    long offset = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9' && offset <= MAX_OFFSET; ++p) offset = offset * 10 + (*p - '0');
    if (p == text || *p != '\0' || offset > MAX_OFFSET)
        return fail(s, "%s=%.*s is not an offset in values from 0 to %d", OFFSET_VARIABLE,
                    quoted_length(text, p + strlen(p)), text, MAX_OFFSET);
    s->offset = offset;
    return 0;
}

/* Sets value index to the value with bit pattern bits (and, serving products, its weight to
 * weight's) and remembers the index; returns 0, or 1 when memory runs out. */
static int set_value(struct server* s, size_t index, uint64_t bits, uint64_t weight) {
    if (s->changed_count == s->changed_capacity) {
        size_t wanted = s->changed_capacity ? 2 * s->changed_capacity : FIRST_ITEMS;
        size_t* grown = realloc(s->changed, wanted * sizeof *grown);
        if (grown == NULL) return fail(s, "request %llu: cannot allocate its list of items", s->request);
        s->changed = grown;
        s->changed_capacity = wanted;
    }
    s->values[index] = value_of(bits);
    if (s->weights != NULL) s->weights[index] = value_of(weight);
    s->changed[s->changed_count++] = index;
    return 0;
}

/* Puts back the fill (and the weight 1.0) wherever the last request set a value. */
static void restore_fill(struct server* s) {
    for (size_t i = 0; i < s->changed_count; ++i) {
        s->values[s->changed[i]] = value_of(s->fill);
        if (s->weights != NULL) s->weights[s->changed[i]] = value_of(ONE_BITS);
    }
    s->changed_count = 0;
}

/* Makes every value the one with bit pattern bits, unless they already are. */
static void refill(struct server* s, uint64_t bits) {
    if (bits == s->fill) return;
    s->fill = bits;
    for (size_t i = 0; i < s->capacity; ++i) s->values[i] = value_of(bits);
}

/* Reads request line [line, end) into the values and sets *count to its N; returns 0, or 1
 * after saying what is wrong with it. */
static int apply_request(struct server* s, const char* line, const char* end, size_t* count) {
    const char* p = read_decimal(line, end, count);
    if (p == line) return malformed(s, line, end, "the count N in decimal digits first");
    if (*count > MAX_COUNT)
        return fail(s, "request %llu: N = %.*s is more than the %zu values accepted", s->request,
                    quoted_length(line, p), line, (size_t)MAX_COUNT);
    if (hold_values(s, *count)) return 1;
    uint64_t fill = ONE_BITS;
    if (end - p >= 3 && memcmp(p, " *=", 3) == 0) {
        p = read_bits(p + 3, end, &fill);
        if (p == NULL) return malformed(s, line, end, HEX_DIGITS_TEXT " hexadecimal digits after '*='");
    }
    refill(s, fill);
    while (p < end) {
        if (*p != ' ') return malformed(s, line, end, "a single space before each INDEX=HEX item");
        const char* digits = p + 1;
        size_t index;
        p = read_decimal(digits, end, &index);
        if (p == digits || p == end || *p != '=')
            return malformed(s, line, end, "INDEX=HEX items, INDEX in decimal digits");
        if (index >= *count)
            return fail(s, "request %llu: index %.*s is out of range for N = %zu", s->request, quoted_length(digits, p),
                        digits, *count);
        const char* index_end = p;
        uint64_t bits, weight = ONE_BITS;
        p = read_weighted_bits(p + 1, end, &bits, 1);
        if (p == NULL) return malformed(s, line, end, HEX_DIGITS_TEXT " hexadecimal digits after each '='");
        if (p < end && *p == '*') {
            if (!takes_weights(s))
                return fail(s, "request %llu: index %.*s has a weight (INDEX=HEX*HEX), and this routine takes none",
                            s->request, quoted_length(digits, index_end), digits);
            p = read_bits(p + 1, end, &weight);
            if (p == NULL) return malformed(s, line, end, HEX_DIGITS_TEXT " hexadecimal digits after each '*'");
        }
        if (set_value(s, index, bits, weight)) return 1;
    }
    return 0;
}

/* Sets high and low to the bit pattern of sum: its 16 bits above 64 (the x87's sign and
 * exponent) and the 64 below. */
static void answer_bits(shufadd_answer sum, uint64_t* high, uint64_t* low) {
    *high = 0;
    if (sizeof sum == sizeof(uint16_t)) {
        uint16_t b;
        memcpy(&b, &sum, sizeof b);
        *low = b;
    } else if (sizeof sum == sizeof(uint32_t)) {
        uint32_t b;
        memcpy(&b, &sum, sizeof b);
        *low = b;
    } else if (sizeof sum == sizeof(uint64_t)) {
        memcpy(low, &sum, sizeof *low);
    } else { /* an x86 long double: 10 bytes, least significant first, then padding */
        unsigned char bytes[sizeof sum];
        memcpy(bytes, &sum, sizeof sum);
        *low = 0;
        for (int i = 7; i >= 0; --i) *low = *low << 8 | bytes[i];
        *high = (uint64_t)bytes[9] << 8 | bytes[8];
    }
}

/* Appends the lower-case hexadecimal digits of sum's bit pattern and then `after` (a space
 * between totals, a newline after the last) to the answers; returns 0, or 1 when a full buffer
 * could not be written. */
static int add_total(struct server* s, shufadd_answer sum, char after) {
    static const char digits[] = "0123456789abcdef";
    if (s->output_used + ANSWER_BYTES > OUTPUT_BYTES && flush_answers(s)) return 1;
    uint64_t high, low;
    answer_bits(sum, &high, &low);
    if (s->output_used == 0) s->oldest = now_nanoseconds();
    char* out = s->output + s->output_used;
    for (int i = ANSWER_DIGITS - 1; i >= 0; --i) {
        out[i] = digits[low & 0xf];
        low = low >> 4 | high << 60;
        high >>= 4;
    }
    out[ANSWER_DIGITS] = after;
    s->output_used += ANSWER_BYTES;
    return SHUFADD_SERVE_FLUSH_EACH_ANSWER && after == '\n' ? flush_answers(s) : 0;
}

/* Answers request line [line, end); returns 0, or 1 after saying why it cannot be answered. */
static int answer(struct server* s, const char* line, const char* end) {
    ++s->request;
    size_t count;
    if (apply_request(s, line, end, &count)) return 1;
    /* Answers waiting are written before a call that may be long: when the oldest has waited
     * FLUSH_NANOSECONDS, or the last call took as long (this one is likely slow too). */
    long long start = now_nanoseconds();
    int due = start - s->oldest >= FLUSH_NANOSECONDS || s->last_call >= FLUSH_NANOSECONDS;
    if (s->output_used > 0 && due && flush_answers(s)) return 1;
    if (s->totals_routine == NULL && s->dot_totals_routine == NULL) {
        shufadd_answer sum =
            s->dot_routine != NULL ? s->dot_routine(s->values, s->weights, count) : s->routine(s->values, count);
        s->last_call = now_nanoseconds() - start;
        restore_fill(s);
        return add_total(s, sum, '\n');
    }
    const char* refusal = s->dot_totals_routine != NULL ? s->dot_totals_routine(s->values, s->weights, count, s->sums)
                                                        : s->totals_routine(s->values, count, s->sums);
    s->last_call = now_nanoseconds() - start;
    restore_fill(s);
    if (refusal != NULL) return fail(s, "request %llu: %s", s->request, refusal);
    for (size_t k = 0; k < s->totals; ++k) {
        if (add_total(s, s->sums[k], k + 1 < s->totals ? ' ' : '\n')) return 1;
    }
    return 0;
}

/* Moves the unanswered bytes to the buffer's front and reads more after them, growing the
 * buffer when a line fills it; returns the bytes read (0 at the end of input) or -1 after
 * saying why reading failed. */
static long read_more(struct server* s) {
    memmove(s->input, s->input + s->start, s->end - s->start);
    s->end -= s->start;
    s->start = 0;
    if (s->end == s->input_size) {
        if (s->input_size >= MAX_LINE_BYTES)
            return -fail(s, "request %llu: its line is longer than %zu bytes", s->request + 1, (size_t)MAX_LINE_BYTES);
        char* grown = realloc(s->input, 2 * s->input_size);
        if (grown == NULL) return -fail(s, "cannot allocate a buffer for request %llu", s->request + 1);
        s->input = grown;
        s->input_size *= 2;
    }
    for (;;) {
        ssize_t got = read(STDIN_FILENO, s->input + s->end, s->input_size - s->end);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -fail(s, "cannot read the requests: %s", strerror(errno));
        s->end += (size_t)got;
        return (long)got;
    }
}

/* Answers every line of standard input in order, a last line without a newline too; returns
 * 0 at the end of input, or 1 after saying what went wrong. */
static int serve_lines(struct server* s) {
    /* Where the search for the next newline goes on: a long line arrives in many reads, and the
     * bytes already searched are not searched again. */
    size_t from = s->start;
    for (;;) {
        char* newline;
        while ((newline = memchr(s->input + from, '\n', s->end - from)) != NULL) {
            if (answer(s, s->input + s->start, newline)) return 1;
            s->start = (size_t)(newline + 1 - s->input);
            from = s->start;
        }
        /* No whole request is waiting, and reading may block: hand the answers over first. */
        if (flush_answers(s)) return 1;
        size_t searched = s->end - s->start; /* read_more moves them to the buffer's front */
        long got = read_more(s);
        from = s->start + searched;
        if (got < 0) return 1;
        if (got == 0) {
            if (s->end > s->start && answer(s, s->input + s->start, s->input + s->end)) return 1;
            return flush_answers(s);
        }
    }
}

/* Serves the routine or the totals routine s holds. */
static int serve(struct server* s) {
    /* A reader that went away is reported as a failed write, not a silent death. */
    signal(SIGPIPE, SIG_IGN);
    fill_hex_values();
    int status = 0;
    if (s->totals_routine != NULL || s->dot_totals_routine != NULL) {
        s->sums = calloc(s->totals, sizeof *s->sums);
        if (s->sums == NULL) status = fail(s, "cannot allocate room for %zu totals", s->totals);
    }
    if (status == 0) s->input = malloc(FIRST_INPUT_BYTES);
    if (status == 0 && s->input == NULL) status = fail(s, "cannot allocate the input buffer");
    s->input_size = FIRST_INPUT_BYTES;
    if (status == 0) status = read_offset(s);
    /* One value even for N = 0, so that the routine never receives a null pointer. */
    if (status == 0) status = hold_values(s, 1);
    if (status == 0) status = serve_lines(s);
    free(s->input);
    free(s->buffer);
    free(s->changed);
    free(s->sums);
    free(s->weight_buffer);
    return status;
}

/* The server, large (its answer buffer): kept off the stack. */
static struct server the_server;

/* Clears the server for program's routine, every value 1.0, giving totals totals a request
   (at least one); the caller then sets the routine. */
static void reset_server(const char* program, size_t totals) {
    memset(&the_server, 0, sizeof the_server);
    the_server.program = program;
    the_server.totals = totals > 0 ? totals : 1;
    the_server.fill = ONE_BITS;
}

int shufadd_serve(shufadd_routine_fn routine, const char* program) {
    reset_server(program, 0);
    the_server.routine = routine;
    return serve(&the_server);
}

int shufadd_serve_totals(shufadd_totals_fn routine, size_t totals, const char* program) {
    reset_server(program, totals);
    the_server.totals_routine = routine;
    return serve(&the_server);
}

int shufadd_serve_dot(shufadd_dot_fn routine, const char* program) {
    reset_server(program, 0);
    the_server.dot_routine = routine;
    return serve(&the_server);
}

int shufadd_serve_dot_totals(shufadd_dot_totals_fn routine, size_t totals, const char* program) {
    reset_server(program, totals);
    the_server.dot_totals_routine = routine;
    return serve(&the_server);
}

#ifndef SHUFADD_SERVE_NO_MAIN
/* Returns the last component of path. */
static const char* base_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int main(int argc, char** argv) {
    const char* program = argc > 0 && argv[0][0] != '\0' ? base_name(argv[0]) : "serve";
    if (argc > 1) {
        fprintf(stderr, "usage: %s (requests on standard input, their sums on standard output)\n", program);
        return 2;
    }
#ifdef SHUFADD_PRODUCTS
    return shufadd_serve_dot(SHUFADD_ROUTINE, program);
#else
    return shufadd_serve(SHUFADD_ROUTINE, program);
#endif
}
#endif
