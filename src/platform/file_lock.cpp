#include "platform/file_lock.h"

#include <cstring>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace veltrana {
namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  return text;
}

}  // namespace

FileLock::~FileLock() {
  Unlock();
}

#ifdef _WIN32

FileLock::Result FileLock::TryLock(const std::string& path, std::string& detail) {
  Unlock();
  detail.clear();
  // No sharing, and the file goes when its handle closes, also when the process dies.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      detail = "another process";
      return Result::Held;
    }
    detail = "error " + std::to_string(error);
    return Result::Failed;
  }
  const std::string pid = std::to_string(GetCurrentProcessId()) + "\r\n";
  DWORD written = 0;
  WriteFile(h, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
  handle_ = h;
  path_ = path;
  return Result::Acquired;
}

void FileLock::Unlock() {
  if (handle_ == nullptr) return;
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  path_.clear();
}

bool FileLock::Held() const {
  return handle_ != nullptr;
}

#else

FileLock::Result FileLock::TryLock(const std::string& path, std::string& detail) {
  Unlock();
  detail.clear();
  // The last holder removes the file as it releases the lock, so the file this opens may be gone
  // from the path by the time it is locked; then the one now at the path is tried.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Never through a link, and only into a file of its own: the pid written below would
    // otherwise land in whatever a planted link or a second hard link leads to. O_NONBLOCK keeps
    // a FIFO planted there from blocking the open.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int error = errno;
      struct stat named {};
      detail = lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)
                   ? "\"" + path + "\" is a symbolic link, which Veltrana does not follow"
                   : std::strerror(error);
      return Result::Failed;
    }
    struct stat kind {};
    if (fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode) || kind.st_nlink > 1) {
      detail = "\"" + path + "\" is not a lock file of its own (" +
               (S_ISREG(kind.st_mode) ? "it has another name elsewhere" : "not a regular file") +
               ")";
      close(fd);
      return Result::Failed;
    }
    auto contents = [fd] {
      std::string text(64, '\0');
      const ssize_t n = pread(fd, text.data(), text.size(), 0);
      text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      return Trimmed(text);
    };
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      detail = error == EWOULDBLOCK ? contents() : std::strerror(error);
      close(fd);
      return error == EWOULDBLOCK ? Result::Held : Result::Failed;
    }
    struct stat opened {};
    struct stat atPath {};
    if (fstat(fd, &opened) != 0 || lstat(path.c_str(), &atPath) != 0 ||
        opened.st_ino != atPath.st_ino || opened.st_dev != atPath.st_dev) {
      close(fd);
      continue;
    }
    detail = contents();  // what a holder that died left behind
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
      detail = std::strerror(errno);
      unlink(path.c_str());
      close(fd);
      return Result::Failed;
    }
    fd_ = fd;
    path_ = path;
    return Result::Acquired;
  }
  detail = "the lock file keeps being replaced";
  return Result::Failed;
}

void FileLock::Unlock() {
  if (fd_ < 0) return;
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  path_.clear();
}

bool FileLock::Held() const {
  return fd_ >= 0;
}

#endif

}  // namespace veltrana
