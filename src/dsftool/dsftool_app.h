#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace veltrana::dsftool {

// The program's name and version as the text's "800" line and --version show them.
std::string ToolName();

// Runs the converter's command line (args without the program name):
//   --dsf2text IN.dsf [MORE.dsf ...] OUT.txt   binary to text ("-" for standard output)
//   --text2dsf IN.txt OUT.dsf                  text to binary ("-" for standard input)
//   --version, --help
// Progress goes to `out` (to `err` when the text goes to standard output), and every failure to
// `err` as one "ERROR: ..." line. Returns the exit status: 0 on success, 1 on any failure.
int RunDsfTool(const std::string& program, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err);

}  // namespace veltrana::dsftool
