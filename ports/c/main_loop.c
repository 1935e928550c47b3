/* C port: the loop written in main, where the compiler sees the trip count. */
#include "port_workload.h"

int main(int argc, char** argv) {
    static double v[N];
    shuffled_values(seed_argument(argc, argv), v);
    double s = 0.0;
    for (int i = 0; i < N; ++i) s += v[i];
    return print_line(s);
}
