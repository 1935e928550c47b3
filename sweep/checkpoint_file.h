// The file of a sweep's checkpoint, held by one run alone: locked before the first seed until
// the run ends, and replaced in one step on every save.
#pragma once

#include <cstdint>
#include <string>

namespace shufadd::sweep {

// A checkpoint file this run holds the exclusive lock of. Each save writes a temporary file,
// locks it, forces it to the storage device and renames it into place, so that the file under
// the name is always locked by its run; a run killed on the way leaves its lock to the kernel,
// which releases it.
class checkpoint_file {
public:
    // Locks the existing checkpoint at path. Throws an input_error if another sweep holds it or
    // it is not a regular file, a work_error if it cannot be opened.
    static checkpoint_file lock_existing(const std::string& path);
    // Creates the checkpoint at path holding text, locked; never replaces a file. Throws a usage
    // error if path exists, a failure if it cannot be written.
    static checkpoint_file create(const std::string& path, const std::string& text);

    checkpoint_file(checkpoint_file&& other) noexcept;
    checkpoint_file& operator=(checkpoint_file&& other) noexcept;
    ~checkpoint_file();

    // Returns the text of the checkpoint, refusing one of more than max_bytes.
    std::string read(std::uint64_t max_bytes) const;
    // Replaces the checkpoint with text in one step. Throws an error naming the path.
    void replace(const std::string& text);
    // Removes the checkpoint: the sweep it kept is complete.
    void remove();

private:
    checkpoint_file(std::string path, std::string target, int fd);

    std::string path_;    // as given
    std::string target_;  // the file it names, links followed
    int fd_ = -1;         // open on the file under the name, locked
};

}  // namespace shufadd::sweep
