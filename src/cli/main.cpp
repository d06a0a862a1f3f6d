#include <iostream>
#include <string>
#include <vector>

#include "cli_app.h"

#ifndef _WIN32
#include <unistd.h>
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  veltrana::CliTerminal terminal;
  terminal.interruptible = true;
#ifndef _WIN32
  terminal.progressBar = isatty(STDERR_FILENO) != 0;
#endif
  return veltrana::RunCli(args, std::cout, std::cerr, terminal);
}
