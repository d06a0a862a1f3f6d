#include "output/package_manifest.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "base/errors.h"
#include "base/number_text.h"
#include "dsflib/converter_files.h"
#include "dsflib/dsf_reader.h"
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
    if (first && (Lower(part) == "textures" || part == kStagingFolderName)) return false;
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

namespace {

namespace fs = std::filesystem;

// The creation agent property of the DSF at `path` (7z-packed or not), or empty when it has none.
std::string DsfCreationAgent(const std::string& path) {
  for (const auto& [name, value] : dsflib::ReadDsfFileProperties(path)) {
    if (name == "sim/creation_agent") return value;
  }
  return {};
}

// The definitions (terrain, object, polygon and network files) that the package's DSFs name, as
// entries relative to the package, leaving out the DSFs about to go. False when a DSF could not be
// read: then nothing it might name can be known.
bool NamedByPackageDsfs(const std::string& packageFolder, const std::set<std::string>& leaving,
                        std::set<std::string>& named) {
  const fs::path root = fs::path(packageFolder) / "Earth nav data";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return true;
  bool allRead = true;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    if (Lower(it->path().extension().string()) != ".dsf") continue;
    const std::string path = it->path().string();
    if (leaving.count(PackageEntryOf(packageFolder, path)) != 0) continue;
    try {
      const dsflib::DsfFile dsf = dsflib::ReadDsfBytes(dsflib::ReadRegularFile(path), path);
      for (const auto* defs :
           {&dsf.terrainDefs, &dsf.objectDefs, &dsf.polygonDefs, &dsf.networkDefs}) {
        for (const std::string& def : *defs) named.insert(Slashes(def));
      }
    } catch (const std::exception&) {
      allRead = false;
    }
  }
  return allRead && !ec;
}

}  // namespace

std::optional<std::string> ForeignPackageProblem(const std::string& packageFolder) {
  const fs::path root = fs::path(packageFolder) / "Earth nav data";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return std::nullopt;
  std::vector<fs::path> dsfs;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (Lower(it->path().extension().string()) == ".dsf" && !it->is_directory(ec)) {
      dsfs.push_back(it->path());
    }
  }
  std::sort(dsfs.begin(), dsfs.end());
  for (const fs::path& dsf : dsfs) {
    const std::string path = dsf.string();
    std::string agent;
    std::string why;
    try {
      agent = DsfCreationAgent(path);
      if (agent.rfind(kOwnCreationAgent, 0) == 0) continue;
      why =
          agent.empty() ? "it names no creation agent" : "its creation agent is \"" + agent + "\"";
    } catch (const std::exception& e) {
      why = std::string("it cannot be read: ") + e.what();
    }
    return "The scenery package \"" + packageFolder + "\" holds \"" + path +
           "\", a DSF that Veltrana did not write (" + why +
           ").  Veltrana writes only into packages of its own: choose another scenery name and "
           "try again.";
  }
  return std::nullopt;
}

bool PackageSession::Open(Run& run) {
  folder_ = SceneryFolder(run);
  // Another program's package is never written into, not even for the lock.
  if (auto problem = ForeignPackageProblem(folder_)) {
    run.report.Log(*problem, true);
    return false;
  }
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
  // The manifest is written last; a link in its place is refused before any work is done.
  if (const auto problem = PlacementProblemInside(folder_, std::string(kPackageManifestName))) {
    lock_.Unlock();
    run.report.Log("Cannot write the package's manifest: " + *problem +
                       ", which Veltrana neither writes through nor replaces.  Check the folder "
                       "and try again.",
                   true);
    return false;
  }
  const std::string staging = JoinPath({folder_, kStagingFolderName});
  std::error_code ec;
  if (fs::symlink_status(staging, ec).type() != fs::file_type::not_found) {
    // Left by a run that was killed: none of it was ever moved into place. A link in it, or in
    // its place, is removed itself and never followed.
    if (!RemoveFolderTree(staging)) {
      lock_.Unlock();
      run.report.Log("The staging folder \"" + staging +
                         "\" that an earlier run left cannot be removed.  Check the folder "
                         "and try again.",
                     true);
      return false;
    }
    run.report.Log("Removed the staging folder that a run which did not end left in the package",
                   false);
  }
  if (!CreateFolderOneLevel(staging)) {
    lock_.Unlock();
    run.report.Log("The scenery package \"" + folder_ +
                       "\" cannot be written: its staging folder \"" + staging +
                       "\" cannot be made.  Check the folder and try again.",
                   true);
    return false;
  }
  run.StagingFolder = staging;
  previous_ = ReadPackageManifest(folder_);
  active_ = true;
  return true;
}

void PackageSession::Release(Run& run) {
  active_ = false;
  if (!run.StagingFolder.empty()) RemoveFolderTree(run.StagingFolder);
  run.StagingFolder.clear();
  lock_.Unlock();
}

void PackageSession::Abandon(Run& run) {
  if (!active_) return;
  Release(run);
}

void PackageSession::Close(Run& run) {
  if (!active_) return;
  Release(run);
}

void PackageSession::Commit(Run& run) {
  if (!active_) return;
  // Into place: each staged file is renamed over its final name, so X-Plane never finds one half
  // written. A folder of the package can be a link to elsewhere (a downloaded package may hold
  // one), and a final name can be a link: nothing is moved through or over one.
  std::set<std::string> written;
  std::vector<std::pair<std::string, std::string>> moves;  // staged path, entry
  for (const std::string& path : run.PackageFiles) {
    std::string entry = PackageEntryOf(folder_, path);
    if (entry.empty() || !written.insert(entry).second) continue;
    const std::string staged = StagedPath(run, path);
    if (staged == path || !IsRegularFile(staged)) continue;
    moves.emplace_back(staged, entry);
  }
  // All are checked before the first is moved, so a refusal leaves the package as it was.
  std::vector<std::string> finalNames{std::string(kPackageManifestName)};
  for (const auto& move : moves) finalNames.push_back(move.second);
  for (const std::string& entry : finalNames) {
    if (const auto problem = PlacementProblemInside(folder_, entry)) {
      Release(run);
      throw IoError("Cannot put \"" + JoinPath({folder_, entry}) + "\" in place: " + *problem +
                    ", which Veltrana neither writes through nor replaces");
    }
  }
  for (const auto& [staged, entry] : moves) {
    try {
      MoveFileInside(staged, folder_, entry);
    } catch (const IoError&) {
      Release(run);
      throw;
    }
  }
  if (!CreateFolderOneLevel(JoinPath({folder_, "textures"}))) {
    run.report.Log("Failed to create DSF texture directory", true);
  }

  std::set<std::string> listed = written;
  if (run.job.NewBlock) {
    // A block added to the package keeps every file of the earlier blocks.
    listed.insert(previous_.begin(), previous_.end());
  } else {
    std::set<std::string> leaving;
    for (const std::string& entry : previous_) {
      // Only a regular file reached through the package's own folders is the package's to
      // remove; an entry under a link (or a link itself) now leads elsewhere, and is forgotten.
      if (written.count(entry) == 0 && IsRegularFileInside(folder_, entry)) leaving.insert(entry);
    }
    std::set<std::string> named;
    const bool allRead = leaving.empty() || NamedByPackageDsfs(folder_, leaving, named);
    int removed = 0;
    int kept = 0;
    for (const std::string& entry : leaving) {
      const bool isDsf = Lower(entry).size() > 4 && Lower(entry).substr(entry.size() - 4) == ".dsf";
      if (named.count(entry) != 0 || (!allRead && !isDsf)) {
        // A DSF of the package still names it: removing it would break that DSF.
        listed.insert(entry);
        ++kept;
        continue;
      }
      if (RemoveRegularFileInside(folder_, entry)) {
        ++removed;
      } else {
        listed.insert(entry);
      }
    }
    if (removed > 0) {
      run.report.Log("Removed " + FormatNumber(removed, 1, 0) +
                         " file(s) that the previous run wrote into the package and this run did "
                         "not write again",
                     false);
    }
    if (kept > 0) {
      run.report.Log("Kept " + FormatNumber(kept, 1, 0) +
                         " file(s) that the previous run wrote into the package, because a DSF "
                         "of the package " +
                         (allRead ? "names them" : "could not be read to tell"),
                     false);
    }
  }
  TextFileWriter out(JoinPath({folder_, kPackageManifestName}));
  out.WriteLine(kManifestHeader);
  for (const std::string& entry : listed) out.WriteLine(entry);
  out.Commit();
  Release(run);
}

}  // namespace veltrana
