#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace veltrana {

// Exit statuses of veltrana-cli.
inline constexpr int kExitDone = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitNotRunnable = 2;         // job invalid or its DSF files missing
inline constexpr int kExitFinishedWithErrors = 3;  // some tile's output failed
inline constexpr int kExitCancelled = 130;

struct CliTerminal {
  bool progressBar = false;    // draw the stage's progress on `err`
  bool interruptible = false;  // Ctrl-C (SIGINT) asks the run to cancel
};

// The whole command line without the program name; log lines go to `out` as they are logged,
// errors, usage problems and the progress bar to `err`. Returns the exit status.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           CliTerminal terminal = {});

}  // namespace veltrana
