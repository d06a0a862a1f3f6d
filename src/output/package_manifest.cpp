#include "output/package_manifest.h"

#include <algorithm>
#include <set>

#include "base/number_text.h"
#include "model/run.h"
#include "output/scenery_folders.h"
#include "platform/file_ops.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

constexpr std::string_view kManifestHeader =
    "#### Veltrana package manifest: the files that its last run wrote ####";

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A relative path of plain folder and file names, outside the textures folder.
bool IsRemovableEntry(const std::string& entry) {
  if (entry.empty() || entry.front() == '/' || entry.find(':') != std::string::npos) return false;
  if (entry == kPackageManifestName || entry == kPackageLockName) return false;
  std::size_t start = 0;
  bool first = true;
  while (start <= entry.size()) {
    std::size_t end = entry.find('/', start);
    if (end == std::string::npos) end = entry.size();
    const std::string_view part = std::string_view(entry).substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (first && Lower(part) == "textures") return false;
    first = false;
    start = end + 1;
  }
  return true;
}

std::string Slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

std::vector<std::string> ReadPackageManifest(const std::string& packageFolder) {
  const std::string path = JoinPath({packageFolder, kPackageManifestName});
  if (!IsRegularFile(path)) return {};
  std::vector<std::string> entries;
  for (std::string& line : SplitLines(ReadWholeFile(path))) {
    if (line.empty() || line.front() == '#') continue;
    line = Slashes(std::move(line));
    if (IsRemovableEntry(line)) entries.push_back(std::move(line));
  }
  return entries;
}

std::string PackageEntryOf(const std::string& packageFolder, const std::string& path) {
  const std::string folder = Slashes(packageFolder) + "/";
  const std::string file = Slashes(path);
  if (file.size() <= folder.size() || file.compare(0, folder.size(), folder) != 0) return {};
  return file.substr(folder.size());
}

bool PackageSession::Open(Run& run) {
  folder_ = SceneryFolder(run);
  if (!CreateFolderOneLevel(folder_)) return true;
  std::string detail;
  switch (lock_.TryLock(JoinPath({folder_, kPackageLockName}), detail)) {
    case FileLock::Result::Acquired:
      break;
    case FileLock::Result::Held:
      run.report.Log("The scenery package \"" + folder_ + "\" is being written by another run" +
                         (detail.empty() ? "" : " (process " + detail + ")") +
                         ".  Wait until it has ended and try again.",
                     true);
      return false;
    case FileLock::Result::Failed:
      run.report.Log("The scenery package \"" + folder_ + "\" cannot be locked for this run (" +
                         detail + ").  Check the folder and try again.",
                     true);
      return false;
  }
  if (!detail.empty()) {
    run.report.Log("The lock left in the package by a run that did not end (process " + detail +
                       ") was taken over.",
                   false);
  }
  previous_ = ReadPackageManifest(folder_);
  active_ = true;
  return true;
}

void PackageSession::Close(Run& run) {
  if (!active_) return;
  active_ = false;
  std::set<std::string> written;
  for (const std::string& path : run.PackageFiles) {
    std::string entry = PackageEntryOf(folder_, path);
    if (!entry.empty()) written.insert(std::move(entry));
  }
  int removed = 0;
  for (const std::string& entry : previous_) {
    if (written.count(entry) != 0) continue;
    const std::string path = JoinPath({folder_, entry});
    if (!FileExists(path)) continue;
    RemoveFile(path);
    if (!FileExists(path)) ++removed;
  }
  if (removed > 0) {
    run.report.Log("Removed " + FormatNumber(removed, 1, 0) +
                       " file(s) that the previous run wrote into the package and this run did "
                       "not write again",
                   false);
  }
  TextFileWriter out(JoinPath({folder_, kPackageManifestName}));
  out.WriteLine(kManifestHeader);
  for (const std::string& entry : written) out.WriteLine(entry);
  out.Commit();
  lock_.Unlock();
}

}  // namespace veltrana
