#include <iostream>
#include <string>
#include <vector>

#include "dsftool/dsftool_app.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return veltrana::dsftool::RunDsfTool(argc > 0 ? argv[0] : "veltrana-dsftool", args, std::cout,
                                       std::cerr);
}
