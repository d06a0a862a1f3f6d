#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_lock.h"

namespace veltrana {

struct Run;

// Beside the package's own files: the list of the files its last run wrote, and the lock that a
// run holds while it writes the package.
inline constexpr std::string_view kPackageManifestName = "veltrana-package.txt";
inline constexpr std::string_view kPackageLockName = "veltrana-package.lock";

// The files that the package's manifest lists, as paths relative to the package with "/" between
// folders. Entries that could reach outside the package or into its textures folder, and the
// manifest and lock themselves, are left out: the list only ever names files a run may remove.
// A missing manifest lists nothing.
std::vector<std::string> ReadPackageManifest(const std::string& packageFolder);

// The manifest's entry for a file written into the package, or empty when it lies outside.
std::string PackageEntryOf(const std::string& packageFolder, const std::string& path);

// The creation agent that every DSF the program writes begins with.
inline constexpr std::string_view kOwnCreationAgent = "Veltrana";

// Why the package folder belongs to another program, or nothing: a DSF under its Earth nav data
// that the program did not write (its creation agent is not the program's own, or it cannot be
// read) makes the folder another program's package. An empty folder, one that does not exist or
// one with only textures is the program's to fill.
std::optional<std::string> ForeignPackageProblem(const std::string& packageFolder);

// Where a run writes the package's files until every tile has succeeded: a folder of its own
// inside the package, which X-Plane does not look into.
inline constexpr std::string_view kStagingFolderName = "veltrana-staging";

// One run's hold on its scenery package.
class PackageSession {
 public:
  // Takes the package's lock (creating the package folder for it), removes a staging folder that
  // a run which did not end left behind (never following a link in it), makes this run's
  // (run.StagingFolder) and reads the manifest. Returns false, after logging why, when the folder
  // is another program's package, another run holds the lock, the manifest's name is taken by a
  // symbolic link, or the lock or the staging folder cannot be made. When
  // the package folder cannot be created, the session does nothing, files are written in place and
  // the writers report it.
  bool Open(Run& run);
  // Every tile has succeeded: moves the staged files into place, removes the files that the
  // previous manifest lists and this run did not write (none for a block added with NewBlock,
  // whose manifest adds to the previous one; never a file that a DSF of the package names),
  // writes the manifest, removes the staging folder and releases the lock. Nothing is moved or
  // removed through a symbolic link in the package: a final name, or a folder on the way to one,
  // that is a link throws IoError naming it before any file is moved, and a listed file that is
  // reached only through a link is left alone.
  void Commit(Run& run);
  // The run failed or was cancelled: removes the staging folder and releases the lock, leaving
  // the package as it was.
  void Abandon(Run& run);
  // For a run that has moved its staged files into place itself and lists none of them (the image
  // import, whose textures no manifest names): removes the staging folder and releases the lock,
  // the manifest untouched.
  void Close(Run& run);
  const std::string& Folder() const { return folder_; }

 private:
  void Release(Run& run);

  bool active_ = false;
  std::string folder_;
  std::vector<std::string> previous_;
  FileLock lock_;
};

}  // namespace veltrana
