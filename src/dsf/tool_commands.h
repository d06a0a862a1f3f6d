#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/tool_process.h"

namespace veltrana {

struct Run;

// One run of an outside program: the program and its arguments, each argument one quoted piece
// of the command line a log would show.
struct ToolCommand {
  std::string program;
  std::vector<std::string> args;

  // The command line as text: the program in double quotes, then each argument after one space,
  // quoted where the command line quotes it.
  std::string Printable() const;
  bool operator==(const ToolCommand&) const = default;
};

// "{7z}" e "-o{folder}" "{archive}": unpacks the archive into the folder, without paths.
ToolCommand ExtractArchiveCommand(const std::string& sevenZip, const std::string& folder,
                                  const std::string& archive);
// "{DSFTool}" -dsf2text "{dsf}" "{text}"
ToolCommand DsfToTextCommand(const std::string& dsfTool, const std::string& dsf,
                             const std::string& text);
// "{DSFTool}" -text2dsf "{text}" "{dsf}"
ToolCommand TextToDsfCommand(const std::string& dsfTool, const std::string& text,
                             const std::string& dsf);
// "{7z}" a "-o{folder}" "{dsf}.7z" "{dsf}"
ToolCommand CreateArchiveCommand(const std::string& sevenZip, const std::string& folder,
                                 const std::string& dsf);

// The file name of the project's own DSF converter.
inline constexpr std::string_view kOwnConverterName = "veltrana-dsftool";

// Whether the DSF converter at `dsfTool` is the project's own veltrana-dsftool (by its file name),
// whose conversions the program can run itself instead of starting it.
bool IsOwnDsfConverter(const std::string& dsfTool);

// Logs, the first time in a run, that the job's converter is veltrana-dsftool and that its
// conversions run inside this program.
void NoteInProcessConversion(Run& run);

// The folder of a file path without a trailing separator: the path cut at its last separator
// ("/" or "\"); a root keeps its separator; a bare file name gives ".".
std::string FolderOf(const std::string& path);

// Runs the command through the run's process runner and returns its exit status.
inline int RunTool(ToolProcess& tools, const ToolCommand& command) {
  return tools.Run(command.program, command.args);
}

}  // namespace veltrana
