// An output file that appears under its name only once it is complete.
#pragma once

#include <cstdio>
#include <string>

namespace shufadd::sweep {

// Writes to a temporary file beside path and renames it to path on commit(); a file never
// committed is removed, so no partial file is left behind as if complete.
class output_file {
public:
    // Creates the temporary file; throws std::runtime_error naming path if it cannot.
    explicit output_file(std::string path);
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    std::FILE* stream() const { return stream_; }
    // Flushes, closes and renames the file into place; throws std::runtime_error on failure.
    void commit();

private:
    std::string path_, temporary_;
    std::FILE* stream_ = nullptr;
};

}  // namespace shufadd::sweep
