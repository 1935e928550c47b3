/* The C adapter: a ready main that serves a summation routine over the line protocol of
 * `shufadd reveal` (adapters/README.md).
 *
 * Plug a routine in by linking a file that defines it:
 *
 *     cc -O2 -ffp-contract=off -fno-fast-math serve.c my_sum.c -o my_sum_served
 *
 * where my_sum.c defines `double shufadd_routine(const double *values, size_t count)` (other
 * formats: see shufadd_value below). A routine
 * with another name is plugged in unchanged with -DSHUFADD_ROUTINE=its_name on serve.c.
 * Compiled with -DSHUFADD_SERVE_NO_MAIN, serve.c leaves main out and offers shufadd_serve
 * alone, for a main written in another language (adapters/fortran/serve.f90).
 *
 * A routine of products (a dot product) is served with -DSHUFADD_PRODUCTS on every file of the
 * build: it is then `double shufadd_dot(const double *values, const double *weights, size_t
 * count)` (the values' type as below), each request's items INDEX=HEX*HEX giving a value and
 * its weight, every weight not given 1.0. Served as a plain sum, a routine refuses a weighted
 * item: one line on standard error and status 1. */
#ifndef SHUFADD_SERVE_H
#define SHUFADD_SERVE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef SHUFADD_ROUTINE
#ifdef SHUFADD_PRODUCTS
#define SHUFADD_ROUTINE shufadd_dot
#else
#define SHUFADD_ROUTINE shufadd_routine
#endif
#endif

/* The values' format: binary64 (double) unless one of these is defined on every file that
 * includes this one: SHUFADD_BINARY32 (float), SHUFADD_BINARY16 or SHUFADD_BFLOAT16 (their bit
 * patterns, stored as uint16_t: the routine converts them itself). */
#if defined(SHUFADD_BINARY16) || defined(SHUFADD_BFLOAT16)
typedef uint16_t shufadd_value;
#elif defined(SHUFADD_BINARY32)
typedef float shufadd_value;
#else
typedef double shufadd_value;
#endif

/* The type of the routine's answer: the values' unless -DSHUFADD_ANSWER=TYPE says float, double
 * or long double (the x87's 80-bit format on x86, answered in 20 digits), for a routine that
 * returns its total wider than its values. */
#ifndef SHUFADD_ANSWER
#define SHUFADD_ANSWER shufadd_value
#endif
typedef SHUFADD_ANSWER shufadd_answer;

/* The routine under study, defined by the user: returns its sum of values[0..count) (with
 * SHUFADD_PRODUCTS: of values[i] x weights[i]). It must not keep the pointers: the values change
 * after it returns. */
#ifdef SHUFADD_PRODUCTS
shufadd_answer SHUFADD_ROUTINE(const shufadd_value* values, const shufadd_value* weights, size_t count);
#else
shufadd_answer SHUFADD_ROUTINE(const shufadd_value* values, size_t count);
#endif

/* A routine of that shape, as shufadd_serve takes it. */
typedef shufadd_answer (*shufadd_routine_fn)(const shufadd_value* values, size_t count);

/* Answers the requests on standard input with routine's sums on standard output until the
 * input ends. Returns 0 when every request was answered, or 1 after one line on standard error
 * naming the problem (a malformed request, memory or a failed read or write); program names the
 * adapter in that line. */
int shufadd_serve(shufadd_routine_fn routine, const char* program);

/* A routine of several totals (a row of a matrix product, every rank's result of a reduction):
 * writes its totals of values[0..count) to totals[0..K), K fixed when it is served; returns
 * NULL, or why it cannot sum these values (a count it does not take), which ends the serving. */
typedef const char* (*shufadd_totals_fn)(const shufadd_value* values, size_t count, shufadd_answer* totals);

/* As shufadd_serve, each answer the K totals routine gives, separated by single spaces. A
 * refusal is said as "PROGRAM: request R: REASON", status 1. */
int shufadd_serve_totals(shufadd_totals_fn routine, size_t totals, const char* program);

/* A routine of products: returns its sum of values[i] x weights[i] over [0..count). */
typedef shufadd_answer (*shufadd_dot_fn)(const shufadd_value* values, const shufadd_value* weights, size_t count);

/* As shufadd_serve, for a routine of products: an item INDEX=HEX*HEX sets a value and its
 * weight, every other weight is 1.0. */
int shufadd_serve_dot(shufadd_dot_fn routine, const char* program);

/* A routine of several totals of products (a row or block of a matrix product): writes its K
 * totals to totals[0..K) and returns NULL, or why it cannot take these values. */
typedef const char* (*shufadd_dot_totals_fn)(const shufadd_value* values, const shufadd_value* weights, size_t count,
                                             shufadd_answer* totals);

/* As shufadd_serve_totals, for a routine of several totals of products. */
int shufadd_serve_dot_totals(shufadd_dot_totals_fn routine, size_t totals, const char* program);

#ifdef __cplusplus
}
#endif

#endif
