#include "platform/program_location.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace veltrana {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char kListSeparator = ';';
#else
constexpr char kListSeparator = ':';
#endif

bool IsExecutableFile(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
#ifdef _WIN32
  return true;
#else
  return access(path.c_str(), X_OK) == 0;
#endif
}

}  // namespace

std::string RunningProgramFolder() {
#ifdef __linux__
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && self.has_parent_path()) return self.parent_path().string();
#endif
  return std::string();
}

std::string FindOnSearchPath(std::string_view name, std::string_view searchPath) {
  if (name.empty() || searchPath.empty()) return std::string();
  std::size_t start = 0;
  while (start <= searchPath.size()) {
    std::size_t end = searchPath.find(kListSeparator, start);
    if (end == std::string_view::npos) end = searchPath.size();
    const std::string_view folder = searchPath.substr(start, end - start);
    const fs::path candidate = fs::path(folder.empty() ? "." : std::string(folder)) / name;
    if (IsExecutableFile(candidate)) return candidate.string();
    start = end + 1;
  }
  return std::string();
}

std::string SearchPathOfThisProcess() {
  const char* value = std::getenv("PATH");
  return value != nullptr ? std::string(value) : std::string();
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return path;
  return absolute.lexically_normal().string();
}

std::string CurrentFolder() {
  std::error_code ec;
  const fs::path current = fs::current_path(ec);
  return ec ? std::string() : current.string();
}

}  // namespace veltrana
