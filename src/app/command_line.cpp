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

const char* const kDesktopUsage =
    "Usage: veltrana [-sid] [-dbg] [-no-scenery-packs] [-b LIST.txt | --batch=LIST.txt]\n"
    "\n"
    "The desktop program. Options take one or two hyphens:\n"
    "  -sid              single image debug mode\n"
    "  -dbg              debug output mode (debug files go to the current folder)\n"
    "  -no-scenery-packs leave X-Plane's Custom Scenery/scenery_packs.ini alone\n"
    "  -b LIST.txt, --batch=LIST.txt\n"
    "                    run the batch of input files named in LIST.txt once the window is shown\n"
    "  --help, -h        show this text\n"
    "  --version         show the program version\n"
    "\n"
    "vltpaths.dat, the tool paths, is read from and written to the current folder. An empty\n"
    "converter path takes veltrana-dsftool beside this program, an empty 7-Zip path the first\n"
    "of 7zz, 7z and 7za on the PATH. Without a desktop, use veltrana-cli.\n";

std::vector<std::string> UnknownDesktopOptions(const std::vector<std::string>& args) {
  std::vector<std::string> unknown;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') continue;
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    const bool hasValue = name.find('=') != std::string::npos;
    name = name.substr(0, name.find('='));
    if ((name == "sid" || name == "dbg" || name == "no-scenery-packs") && !hasValue) continue;
    if (name == "b" || name == "batch") {
      // The batch file name is the next word unless the option carries it.
      if (!hasValue && i + 1 < args.size() && !args[i + 1].starts_with("-")) ++i;
      continue;
    }
    unknown.push_back(arg);
  }
  return unknown;
}

std::string UnknownOptionsMessage(const std::vector<std::string>& unknown) {
  std::string named;
  for (std::size_t k = 0; k < unknown.size(); ++k) {
    if (k > 0) named += k + 1 == unknown.size() ? " and " : ", ";
    named += unknown[k];
  }
  return std::string(unknown.size() == 1 ? "Unknown option " : "Unknown options ") + named +
         ".  The options are -sid, -dbg, -no-scenery-packs and -b LIST.txt (or "
         "--batch=LIST.txt); veltrana --help describes them.";
}

std::string WindowCaption(const DesktopOptions& options) {
  std::string caption = "Veltrana";
  if (options.SingleImageDebugMode) caption += " - SID";
  if (options.DebugOutputMode) caption += " - DEBUG";
  return caption;
}

}  // namespace veltrana
