// The driver every program shares: seed in, tables built and shuffled, one line out.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "program.h"
#include "report.h"

namespace {

// Exit status for a call without a seed argument, as usual for usage errors.
constexpr int exit_usage = 2;

int fail(const char* what, int error) {
    std::fprintf(stderr, "%s: %s: %s\n", shufadd::this_program.name, what, std::strerror(error));
    return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace shufadd;
    if (argc < 2 || argv[1] == nullptr) {
        std::fprintf(stderr, "usage: %s SEED\n", this_program.name);
        return exit_usage;
    }
    const std::int32_t seed = read_seed(argv[1]);

    const std::unique_ptr<double[]> values(new (std::nothrow) double[N]);
    const std::unique_ptr<std::int32_t[]> order(new (std::nothrow) std::int32_t[N]);
    if (!values || !order) {
        return fail("cannot allocate the tables", ENOMEM);
    }

    fill_tables(values.get(), order.get(), this_program.value_scaling);
    reseed(seed);
    shuffle_order(order.get());
    const double total = this_program.discipline(values.get(), order.get());

    errno = 0;
    if (!report_bits(total)) {
        return fail("cannot write the report line", errno != 0 ? errno : EIO);
    }
    return EXIT_SUCCESS;
}
