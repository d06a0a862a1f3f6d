#pragma once

#include <string>
#include <vector>

namespace veltrana {

// The desktop program's command line: -sid, -dbg, -no-scenery-packs (leave X-Plane's
// scenery_packs.ini alone) and -b FILE, each with one or two hyphens, the
// batch file also as --batch=FILE (or -b=FILE). Names are case-sensitive; other words are
// ignored.
struct DesktopOptions {
  bool SingleImageDebugMode = false;
  bool DebugOutputMode = false;
  bool SceneryPacks = true;  // off with --no-scenery-packs
  bool BatchOnStart = false;
  std::string BatchFileName;
};

// `args` without the program name. A batch option without a file name (the last word, or one
// followed by another option) turns BatchOnStart on with an empty name.
DesktopOptions ParseDesktopCommandLine(const std::vector<std::string>& args);

// The options that the desktop program does not know (Qt's own, such as -platform, are taken
// out before), as given; words that are not options are not listed.
std::vector<std::string> UnknownDesktopOptions(const std::vector<std::string>& args);

// The box's text for unknown options: each named, then every option the program knows.
std::string UnknownOptionsMessage(const std::vector<std::string>& unknown);

// What --help prints: every option the program knows.
extern const char* const kDesktopUsage;

// "Veltrana", then " - SID" and " - DEBUG" as the options ask.
std::string WindowCaption(const DesktopOptions& options);

}  // namespace veltrana
