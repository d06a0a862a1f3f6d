#pragma once

#include <string>

namespace veltrana {

// An exclusive lock held through a file, taken with the operating system's own file locking: a
// lock whose process has died is free again at once, however its file was left. The file holds
// the holder's process id, so that the one refused can say who holds it. The file is never opened
// through a symbolic link, and a path that holds anything but a regular file of its own (a link,
// a FIFO, a second name of another file) is refused rather than written.
class FileLock {
 public:
  enum class Result { Acquired, Held, Failed };

  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Tries to take the lock at `path` without waiting. `detail` gets, for Held, the holder's process
  // id; for Failed, why the file could not be used; for Acquired, the process id that an earlier
  // holder left in the file when it ended without releasing the lock (empty when none).
  Result TryLock(const std::string& path, std::string& detail);
  // Removes the file and releases the lock; nothing when none is held.
  void Unlock();
  bool Held() const;

 private:
  std::string path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace veltrana
