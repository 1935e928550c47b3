// The driver every program shares: seed in, tables built and shuffled, one line out.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/exit_status.h"
#include "programs/program.h"
#include "programs/report.h"

namespace {

// Releases a table taken with std::malloc. The tables come from malloc rather than new, which
// would link the C++ runtime's exception support for its failure path.
struct free_table {
    void operator()(void* table) const { std::free(table); }
};

// Returns an uninitialised heap table of count elements, or null if none can be had.
template <typename T>
std::unique_ptr<T[], free_table> allocate_table(std::size_t count) {
    return std::unique_ptr<T[], free_table>(static_cast<T*>(std::malloc(count * sizeof(T))));
}

// Reports on standard error what failed and why; returns the failure exit status.
int fail(const char* what, int error) {
    std::fprintf(stderr, "%s: %s: %s\n", shufadd::this_program.name, what, std::strerror(error));
    return shufadd::exit_failure;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace shufadd;
    use_binary_standard_streams();
    if (argc < 2 || argv[1] == nullptr) {
        std::fprintf(stderr, "usage: %s SEED\n", this_program.name);
        return exit_usage;
    }
    const std::int32_t seed = read_seed(argv[1]);

    const auto values = allocate_table<double>(N);
    const auto order = allocate_table<std::int32_t>(N);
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
    return exit_ok;
}
