// Opening an output FIFO without waiting for ever for its reader.
#pragma once

#include <string>

namespace shufadd::files {

// Returns a descriptor open for writing on the FIFO at path, once a reader has opened it; throws a
// work_error if none does within 10 s (fifo_reader_wait), or the open fails otherwise.
int open_fifo_for_writing(const std::string& path);

}  // namespace shufadd::files
