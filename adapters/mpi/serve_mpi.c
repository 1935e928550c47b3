/* The MPI adapter: an MPI reduction served over the line protocol of `shufadd reveal`, every
 * rank's result one of the answer's totals (adapters/README.md, "MPI").
 *
 *     shufadd reveal --n 8 -- mpirun -np 8 serve_mpi_openmpi --op allreduce
 *
 * Rank 0 reads the requests and hands each one's values to every rank; each rank reduces its
 * share with the chosen operation; rank 0 answers with every rank's result. The values are laid
 * out so that each result is a sum of the values of some ranks:
 *
 *   --elements M (default 1): each rank holds a vector of M elements, 0.0 but at the positions
 *     --at lists (default all of them), which take the request's values: value r * A + j is rank
 *     r's element at the j-th listed position, A positions listed. A request sums P * A values.
 *     The reduction runs over all M elements, so M chooses the message size the library sees.
 *   --op allreduce | reduce | reduce_scatter | scan: MPI_Allreduce, MPI_Reduce to rank 0,
 *     MPI_Reduce_scatter_block (M a multiple of P) or MPI_Scan, all with MPI_SUM. The totals: for
 *     allreduce and scan, every rank's result at each listed position (rank by rank); for reduce,
 *     rank 0's; for reduce_scatter, the result at each listed position on the rank it lands on.
 *   --op local-then-allreduce: each rank adds its contiguous share of the N values in order
 *     (the first N mod P ranks one more), then MPI_Allreduce of that one number: a user's hybrid
 *     sum. Any N of at least P; the totals are every rank's result.
 *
 *   --rank R: only rank R's results are answered (to reveal one rank's output on its own).
 *   --input FILE, --output FILE: rank 0 reads the requests from FILE and writes the answers to
 *     FILE (named pipes, say) instead of its standard input and output. MPICH's launcher ends the
 *     job when a process reads its forwarded input more slowly than it comes ("can't keep up"),
 *     as a long request does; mpi-pipes (beside this file) runs a launcher so.
 *
 * The end of input ends every rank, status 0; a bad request or option, status 1 or 2 after one
 * line on standard error. */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <mpi.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <unistd.h>

#include "serve.h"

/* The most positions --at may list, and the longest vector --elements may ask for (8 MiB of
 * binary64 per rank: past every size where libraries switch algorithms). */
#define MAX_POSITIONS 4096
#define MAX_ELEMENTS ((long)1 << 20)
/* What rank 0 hands out to say the input has ended. */
#define NO_MORE_REQUESTS ((int64_t)-1)

enum operation { ALLREDUCE, REDUCE, REDUCE_SCATTER, SCAN, LOCAL_THEN_ALLREDUCE };

static const char* const operation_names[] = {"allreduce", "reduce", "reduce_scatter", "scan", "local-then-allreduce"};

/* The reduction served and the layout of its values, the same on every rank. */
static struct {
    enum operation op;
    long elements;
    long positions[MAX_POSITIONS];
    int position_count;
    int rank, ranks;
    double* vector;   /* this rank's elements */
    double* result;   /* its result, as long as the vector */
    double* gathered; /* rank 0: every rank's reported results, rank by rank */
    char refusal[160];
    const char *input, *output; /* rank 0's requests and answers, when not standard input and output */
    long only_rank;             /* the one rank whose results are answered, or -1 for every rank */
} served;

/* Returns the totals an answer gives. */
static size_t totals(void) {
    const size_t positions = (size_t)served.position_count;
    if (served.only_rank >= 0) return served.op == LOCAL_THEN_ALLREDUCE ? 1 : positions;
    switch (served.op) {
        case REDUCE:
        case REDUCE_SCATTER:
            return positions;
        case LOCAL_THEN_ALLREDUCE:
            return (size_t)served.ranks;
        default:
            return (size_t)served.ranks * positions;
    }
}

/* Returns the values a request must sum (0: any number from the count of ranks). */
static int64_t values_taken(void) {
    return served.op == LOCAL_THEN_ALLREDUCE ? 0 : (int64_t)served.ranks * served.position_count;
}

/* Runs the reduction on this rank's share of values[0..count), every rank at once; on rank 0,
 * gathers what each rank reports into served.gathered. */
static void reduce(const double* values, int64_t count) {
    const int rank = served.rank, ranks = served.ranks;
    if (served.op == LOCAL_THEN_ALLREDUCE) {
        const int64_t share = count / ranks, extra = count % ranks;
        const int64_t first = rank * share + (rank < extra ? rank : extra);
        double local = 0.0;
        for (int64_t i = first; i < first + share + (rank < extra ? 1 : 0); ++i) local += values[i];
        MPI_Allreduce(&local, served.result, 1, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
        MPI_Gather(served.result, 1, MPI_DOUBLE, served.gathered, 1, MPI_DOUBLE, 0, MPI_COMM_WORLD);
        return;
    }
    for (int j = 0; j < served.position_count; ++j) {
        served.vector[served.positions[j]] = values[(int64_t)rank * served.position_count + j];
    }
    const int m = (int)served.elements;
    switch (served.op) {
        case ALLREDUCE:
            MPI_Allreduce(served.vector, served.result, m, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
            break;
        case REDUCE:
            MPI_Reduce(served.vector, served.result, m, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
            break;
        case REDUCE_SCATTER:
            MPI_Reduce_scatter_block(served.vector, served.result, m / ranks, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
            break;
        default:
            MPI_Scan(served.vector, served.result, m, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
            break;
    }
    const int positions = served.position_count;
    double reported[MAX_POSITIONS];
    for (int j = 0; j < positions; ++j) {
        const long at = served.positions[j];
        if (served.op == REDUCE_SCATTER) {
            const long block = served.elements / ranks; /* rank at / block holds element at */
            reported[j] = at / block == rank ? served.result[at % block] : 0.0;
        } else {
            reported[j] = served.result[at];
        }
    }
    MPI_Gather(reported, positions, MPI_DOUBLE, served.gathered, positions, MPI_DOUBLE, 0, MPI_COMM_WORLD);
}

/* Hands a request's count and values to every rank (a count of NO_MORE_REQUESTS ends them). */
static void hand_out(int64_t* count, const double* values, double** held) {
    MPI_Bcast(count, 1, MPI_INT64_T, 0, MPI_COMM_WORLD);
    if (*count == NO_MORE_REQUESTS) return;
    if (served.rank != 0) {
        double* grown = realloc(*held, (size_t)(*count > 0 ? *count : 1) * sizeof **held);
        if (grown == NULL) MPI_Abort(MPI_COMM_WORLD, 1);
        *held = grown;
    } else {
        *held = (double*)values;
    }
    MPI_Bcast(*held, (int)*count, MPI_DOUBLE, 0, MPI_COMM_WORLD);
}

/* Rank 0's routine of several totals: every rank's results for values[0..count). */
static const char* serve_request(const double* values, size_t count, double* out) {
    const int64_t wanted = values_taken();
    if ((wanted != 0 && (int64_t)count != wanted) || (wanted == 0 && count < (size_t)served.ranks) ||
        count > (size_t)INT32_MAX) {
        if (wanted != 0) {
            snprintf(served.refusal, sizeof served.refusal,
                     "N = %zu, but %d ranks of %d listed positions each hold %lld values", count, served.ranks,
                     served.position_count, (long long)wanted);
        } else {
            snprintf(served.refusal, sizeof served.refusal, "N = %zu is fewer values than the %d ranks", count,
                     served.ranks);
        }
        return served.refusal;
    }
    int64_t n = (int64_t)count;
    double* held = NULL;
    hand_out(&n, values, &held);
    reduce(values, n);
    const size_t k = totals();
    if (served.op == REDUCE || served.op == REDUCE_SCATTER) {
        /* One total per position: rank 0's, or the owning rank's (the others reported 0.0). */
        for (size_t j = 0; j < k; ++j) {
            double total = served.gathered[j];
            if (served.op == REDUCE_SCATTER) {
                const long block = served.elements / served.ranks;
                total = served.gathered[(size_t)(served.positions[j] / block) * k + j];
            }
            out[j] = total;
        }
    } else {
        const size_t first = served.only_rank >= 0 ? (size_t)served.only_rank * k : 0;
        memcpy(out, served.gathered + first, k * sizeof *out);
    }
    return NULL;
}

/* Opens path in place of standard stream fd; returns 0, or 1 after saying why it cannot. */
static int open_in_place(const char* path, int fd, int flags, const char* program) {
    const int opened = open(path, flags);
    if (opened < 0 || dup2(opened, fd) < 0) {
        fprintf(stderr, "%s: cannot open %s: %s\n", program, path, strerror(errno));
        return 1;
    }
    if (opened != fd) close(opened);
    return 0;
}

/* Returns the operation named, or -1. */
static int operation_named(const char* name) {
    for (int op = 0; op < (int)(sizeof operation_names / sizeof *operation_names); ++op) {
        if (strcmp(name, operation_names[op]) == 0) return op;
    }
    return -1;
}

/* Reads a whole decimal number from text into *value; returns 0, or 1 when it is not one. */
static int whole_number(const char* text, long* value) {
    char* end;
    if (*text < '0' || *text > '9') return 1;
    *value = strtol(text, &end, 10);
    return *end != '\0';
}

/* Reads the options; returns 0, or 2 after saying (on rank 0) what is wrong. */
static int read_options(int argc, char** argv, const char* program) {
    served.op = ALLREDUCE;
    served.elements = 1;
    served.only_rank = -1;
    const char* at = NULL;
    const char* problem = NULL;
    /* Every option takes a value: they come in pairs. */
    for (int i = 1; i < argc && problem == NULL; i += 2) {
        const char* value = i + 1 < argc ? argv[i + 1] : NULL;
        if (strcmp(argv[i], "--op") == 0 && value) {
            const int op = operation_named(value);
            if (op < 0) problem = "--op takes allreduce, reduce, reduce_scatter, scan or local-then-allreduce";
            served.op = (enum operation)op;
        } else if (strcmp(argv[i], "--elements") == 0 && value) {
            if (whole_number(value, &served.elements) || served.elements < 1 || served.elements > MAX_ELEMENTS)
                problem = "--elements takes a number of elements from 1 to 1048576";
        } else if (strcmp(argv[i], "--at") == 0 && value) {
            at = value;
        } else if (strcmp(argv[i], "--rank") == 0 && value) {
            if (whole_number(value, &served.only_rank) || served.only_rank >= served.ranks)
                problem = "--rank takes a rank below the number of ranks";
        } else if (strcmp(argv[i], "--input") == 0 && value) {
            served.input = value;
        } else if (strcmp(argv[i], "--output") == 0 && value) {
            served.output = value;
        } else {
            problem =
                "usage: [--op OPERATION] [--elements M] [--at POSITION,...] [--rank R] [--input FILE] [--output FILE]";
            break;
        }
    }
    if (problem == NULL && at == NULL) {
        if (served.elements > MAX_POSITIONS)
            problem = "--elements above 4096 needs --at to list the positions revealed";
        for (long e = 0; problem == NULL && e < served.elements; ++e) served.positions[served.position_count++] = e;
    }
    for (const char* p = at; problem == NULL && p != NULL && *p != '\0';) {
        char* end;
        const long position = *p >= '0' && *p <= '9' ? strtol(p, &end, 10) : -1;
        if (position < 0 || position >= served.elements || (*end != ',' && *end != '\0') ||
            (served.position_count > 0 && position <= served.positions[served.position_count - 1])) {
            problem = "--at takes increasing positions below --elements, separated by commas";
        } else if (served.position_count == MAX_POSITIONS) {
            problem = "--at lists more than 4096 positions";
        } else {
            served.positions[served.position_count++] = position;
            p = *end == ',' ? end + 1 : end;
        }
    }
    if (problem == NULL && served.op == REDUCE_SCATTER && served.elements % served.ranks != 0)
        problem = "--op reduce_scatter needs --elements to be a multiple of the number of ranks";
    if (problem == NULL && served.only_rank >= 0 && (served.op == REDUCE || served.op == REDUCE_SCATTER))
        problem = "--rank applies to allreduce, scan and local-then-allreduce, whose every rank receives results";
    if (problem == NULL && served.op == LOCAL_THEN_ALLREDUCE && (served.elements != 1 || at != NULL))
        problem = "--op local-then-allreduce takes neither --elements nor --at";
    if (problem != NULL && served.rank == 0) fprintf(stderr, "%s: %s\n", program, problem);
    return problem == NULL ? 0 : 2;
}

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    MPI_Comm_rank(MPI_COMM_WORLD, &served.rank);
    MPI_Comm_size(MPI_COMM_WORLD, &served.ranks);
    const char* slash = argc > 0 ? strrchr(argv[0], '/') : NULL;
    const char* program = slash ? slash + 1 : (argc > 0 ? argv[0] : "serve_mpi");
    int status = read_options(argc, argv, program);
    if (status == 0) {
        served.vector = calloc((size_t)served.elements, sizeof *served.vector);
        served.result = calloc((size_t)served.elements, sizeof *served.result);
        served.gathered = calloc((size_t)served.ranks * (size_t)served.position_count, sizeof *served.gathered);
        if (!served.vector || !served.result || !served.gathered) {
            fprintf(stderr, "%s: rank %d: cannot allocate %ld elements\n", program, served.rank, served.elements);
            MPI_Abort(MPI_COMM_WORLD, 1);
        }
        if (served.rank == 0) {
            if ((served.input && open_in_place(served.input, STDIN_FILENO, O_RDONLY, program)) ||
                (served.output && open_in_place(served.output, STDOUT_FILENO, O_WRONLY, program))) {
                MPI_Abort(MPI_COMM_WORLD, 1);
            }
            status = shufadd_serve_totals(serve_request, totals(), program);
            int64_t end = NO_MORE_REQUESTS;
            hand_out(&end, NULL, NULL);
        } else {
            double* held = NULL;
            for (;;) {
                int64_t count = 0;
                hand_out(&count, NULL, &held);
                if (count == NO_MORE_REQUESTS) break;
                reduce(held, count);
            }
            free(held);
        }
    }
    free(served.vector);
    free(served.result);
    free(served.gathered);
    MPI_Finalize();
    return status;
}
