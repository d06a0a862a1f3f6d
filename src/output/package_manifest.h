#pragma once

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

// One run's hold on its scenery package.
class PackageSession {
 public:
  // Takes the package's lock (creating the package folder for it) and reads its manifest. Returns
  // false, after logging why, when another run holds the lock or the lock cannot be made. When the
  // package folder cannot be created, the session does nothing and the writers report it.
  bool Open(Run& run);
  // Removes the files that the previous manifest lists and this run did not write
  // (run.PackageFiles), writes the new manifest and releases the lock.
  void Close(Run& run);
  const std::string& Folder() const { return folder_; }

 private:
  bool active_ = false;
  std::string folder_;
  std::vector<std::string> previous_;
  FileLock lock_;
};

}  // namespace veltrana
