#include "platform/tool_process.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "base/errors.h"
#include "platform/process_runner.h"

namespace veltrana {
namespace fs = std::filesystem;

ToolProcess::~ToolProcess() {
  Release();
}

int ToolProcess::Run(const std::string& program, const std::vector<std::string>& args) {
  return RunProcess(program, args);
}

std::string ToolProcess::NewScratchFolder() {
  std::error_code ec;
  if (root_.empty()) {
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) throw IoError("Cannot find the temporary folder: " + ec.message());
    std::random_device random;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
      const fs::path candidate = base / ("veltrana-run-" + std::to_string(random()));
      if (fs::create_directory(candidate, ec)) root_ = candidate.string();
    }
    if (root_.empty()) throw IoError("Cannot create a temporary folder in " + base.string());
  }
  const fs::path folder = fs::path(root_) / std::to_string(++scratchCount_);
  if (!fs::create_directory(folder, ec)) {
    throw IoError("Cannot create the temporary folder " + folder.string());
  }
  return folder.string();
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void ToolProcess::Release() {
  if (root_.empty()) return;
  std::error_code ec;
  fs::remove_all(root_, ec);
  root_.clear();
}

}  // namespace veltrana
