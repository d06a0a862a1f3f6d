/*
 * Builds the command lines for 7-Zip and the DSF converter and answers small questions about tool
 * paths. The builders only fill in a program and its arguments, unquoted; running them is left to
 * callers such as PrepareSourceText, which first asks IsOwnDsfConverter whether a tool is needed
 * at all.
 */
#include "dsf/tool_commands.h"

#include "model/run.h"

namespace veltrana {
namespace {

// Arguments that are bare switches in the command line; every other argument is quoted.
bool IsBareSwitch(const std::string& arg) {
  return arg == "e" || arg == "a" || arg == "-dsf2text" || arg == "-text2dsf";
}

}  // namespace

std::string ToolCommand::Printable() const {
  std::string line = "\"" + program + "\"";
  for (const std::string& arg : args) {
    line += ' ';
    line += IsBareSwitch(arg) ? arg : "\"" + arg + "\"";
  }
  return line;
}

ToolCommand ExtractArchiveCommand(const std::string& sevenZip, const std::string& folder,
                                  const std::string& archive) {
  // The "e" command drops stored folders, so the DSF lands directly in the folder, where
  // FindUnpackedDsf looks. 7-Zip wants -o joined to its path.
  return {sevenZip, {"e", "-o" + folder, archive}};
}

ToolCommand DsfToTextCommand(const std::string& dsfTool, const std::string& dsf,
                             const std::string& text) {
  return {dsfTool, {"-dsf2text", dsf, text}};
}

ToolCommand TextToDsfCommand(const std::string& dsfTool, const std::string& text,
                             const std::string& dsf) {
  return {dsfTool, {"-text2dsf", text, dsf}};
}

ToolCommand CreateArchiveCommand(const std::string& sevenZip, const std::string& folder,
                                 const std::string& dsf) {
  return {sevenZip, {"a", "-o" + folder, dsf + ".7z", dsf}};
}

std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return ".";
  // "/a" gives "/", as an empty result would lose the root.
  if (cut == 0) return path.substr(0, 1);
  if (cut == 2 && path[1] == ':') return path.substr(0, 3);  // a drive root keeps its separator
  return path.substr(0, cut);
}

bool IsOwnDsfConverter(const std::string& dsfTool) {
  const std::size_t slash = dsfTool.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? dsfTool : dsfTool.substr(slash + 1);
  // The comparison is exact, so a differing letter case or extension means an external tool.
  return name == kOwnConverterName;
}

void NoteInProcessConversion(Run& run) {
  // The flag lives in the run, so converting many tiles logs this once.
  if (run.InProcessConversionLogged) return;
  run.report.Log("The DSF converter is veltrana-dsftool: its conversions run inside this program",
                 false);
  run.InProcessConversionLogged = true;
}

}  // namespace veltrana
