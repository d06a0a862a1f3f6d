#pragma once

#include <string>
#include <vector>

namespace veltrana {

// Starts `program` with exactly these arguments (no shell, no console window; its standard input
// and output are the null device), waits until it has ended and returns its exit status. A program
// killed by a signal gives 128 + the signal. Throws IoError when the program cannot be started.
int RunProcess(const std::string& program, const std::vector<std::string>& args);

}  // namespace veltrana
