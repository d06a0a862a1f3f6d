#include "command_line.h"

namespace veltrana {

DesktopOptions ParseDesktopCommandLine(const std::vector<std::string>& args) {
  DesktopOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') continue;
    const std::size_t hyphens = arg[1] == '-' ? 2 : 1;
    std::string name = arg.substr(hyphens);
    std::string value;
    bool hasValue = false;
    if (const std::size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      hasValue = true;
    }
    if (name == "sid" && !hasValue) {
      options.SingleImageDebugMode = true;
    } else if (name == "dbg" && !hasValue) {
      options.DebugOutputMode = true;
    } else if (name == "no-scenery-packs" && !hasValue) {
      options.SceneryPacks = false;
    } else if (name == "b" || name == "batch") {
      options.BatchOnStart = true;
      if (!hasValue && i + 1 < args.size() && !args[i + 1].starts_with("-")) value = args[++i];
      options.BatchFileName = value;
    }
  }
  return options;
}

std::string WindowCaption(const DesktopOptions& options) {
  std::string caption = "Veltrana";
  if (options.SingleImageDebugMode) caption += " - SID";
  if (options.DebugOutputMode) caption += " - DEBUG";
  return caption;
}

}  // namespace veltrana
