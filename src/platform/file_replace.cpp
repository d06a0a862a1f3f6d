#include "platform/file_replace.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/errors.h"

#ifdef _WIN32
#include <fstream>
#include <iterator>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace veltrana {

std::string FileTypeText(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::directory:
      return "a folder";
    case std::filesystem::file_type::character:
      return "a character device";
    case std::filesystem::file_type::block:
      return "a block device";
    case std::filesystem::file_type::fifo:
      return "a FIFO (named pipe)";
    case std::filesystem::file_type::socket:
      return "a socket";
    default:
      return "neither a file nor a folder";
  }
}

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

#ifndef _WIN32

std::string Reason() {
  return std::strerror(errno);
}

fs::file_type TypeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return fs::file_type::regular;
  if (S_ISDIR(mode)) return fs::file_type::directory;
  if (S_ISCHR(mode)) return fs::file_type::character;
  if (S_ISBLK(mode)) return fs::file_type::block;
  if (S_ISFIFO(mode)) return fs::file_type::fifo;
  if (S_ISSOCK(mode)) return fs::file_type::socket;
  return fs::file_type::unknown;
}

// Writes every byte, however the system splits the write; false with errno set on a failure.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A new file beside `target` under a name of its own, created exclusively (never an entry that is
// there already, such as a FIFO or a link left under that name), removed again unless Keep().
class TemporaryBeside {
 public:
  TemporaryBeside(const std::string& target, const std::string& named, mode_t mode) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = target + ".vlttmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
      fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) throw IoError("Cannot create " + Quoted(named) + ": " + Reason());
  }
  ~TemporaryBeside() {
    if (fd_ >= 0) close(fd_);
    if (!kept_) unlink(path_.c_str());
  }
  TemporaryBeside(const TemporaryBeside&) = delete;
  TemporaryBeside& operator=(const TemporaryBeside&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the file; false with errno set when the last bytes could not be written.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

// Writes the bytes to the temporary file, closes it and renames it over `target`.
void WriteAndRename(TemporaryBeside& temp, const std::string& target, const std::string& named,
                    std::string_view bytes) {
  if (!WriteAll(temp.fd(), bytes) || fsync(temp.fd()) != 0 || !temp.Close()) {
    throw IoError("Cannot write " + Quoted(named) + ": " + Reason());
  }
  if (rename(temp.path().c_str(), target.c_str()) != 0) {
    throw IoError("Cannot write " + Quoted(named) + ": " + Reason());
  }
  temp.Keep();
}

// A device or FIFO is written through, never replaced: renaming over it would swap the node
// itself for a file. O_NONBLOCK turns a FIFO without a reader into an error instead of a wait.
void WriteInPlace(const std::string& target, const std::string& named, std::string_view bytes) {
  const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    struct stat info {};
    const bool fifo = errno == ENXIO && stat(target.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    throw IoError("Cannot write " + Quoted(named) + ": " +
                  (fifo ? std::string("it is a FIFO that nobody reads") : Reason()));
  }
  struct stat info {};
  std::string why;
  if (fstat(fd, &info) != 0) {
    why = Reason();
  } else if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
    why = "it was replaced while it was opened";
  } else {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !WriteAll(fd, bytes)) {
      why = Reason();
    }
  }
  if (close(fd) != 0 && why.empty()) why = Reason();
  if (!why.empty()) throw IoError("Cannot write " + Quoted(named) + ": " + why);
}

#endif

}  // namespace

std::string FollowLinks(const std::string& path) {
  fs::path at(path);
  for (int links = 0; links <= kMaxLinks; ++links) {
    std::error_code ec;
    if (fs::symlink_status(at, ec).type() != fs::file_type::symlink) return at.string();
    const fs::path to = fs::read_symlink(at, ec);
    if (ec) throw IoError("Cannot follow the link " + Quoted(at.string()) + ": " + ec.message());
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  throw IoError("Cannot follow the link " + Quoted(path) + ": it leads through more than " +
                std::to_string(kMaxLinks) + " links");
}

std::optional<std::string> NonRegularEntryKind(const std::string& path) {
  std::error_code ec;
  const fs::file_type type = fs::status(path, ec).type();
  if (type == fs::file_type::regular || type == fs::file_type::not_found ||
      type == fs::file_type::none) {
    return std::nullopt;
  }
  return FileTypeText(type);
}

#ifndef _WIN32

std::string ReadRegularFileOnly(const std::string& path) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open; the type is then checked on
  // the opened file itself, so nothing can be swapped in between.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw IoError("Cannot open " + Quoted(path) + " for reading: " + Reason());
  struct stat info {};
  const bool known = fstat(fd, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    const std::string why = known ? "it is " + FileTypeText(TypeOfMode(info.st_mode)) : Reason();
    close(fd);
    throw IoError("Cannot read " + Quoted(path) + ": " + why);
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = Reason();
      close(fd);
      throw IoError("Cannot read " + Quoted(path) + ": " + why);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

bool ReplaceFileIfUnchanged(const std::string& path, std::string_view expected,
                            std::string_view text) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    throw IoError("Cannot read " + Quoted(path) + ": " + Reason());
  if (!S_ISREG(info.st_mode)) {
    throw IoError("Cannot write " + Quoted(path) + ": it is " +
                  FileTypeText(TypeOfMode(info.st_mode)));
  }
  TemporaryBeside temp(path, path, S_IRUSR | S_IWUSR);
  // The owner first, since a change of owner may clear the mode's set-id bits. Only an
  // administrator may give a file away: otherwise the new file stays ours.
  if (info.st_uid != geteuid() || info.st_gid != getegid()) {
    [[maybe_unused]] const int given = fchown(temp.fd(), info.st_uid, info.st_gid);
  }
  if (fchmod(temp.fd(), info.st_mode & 07777) != 0) {
    throw IoError("Cannot write " + Quoted(path) + ": " + Reason());
  }
  if (!WriteAll(temp.fd(), text) || fsync(temp.fd()) != 0 || !temp.Close()) {
    throw IoError("Cannot write " + Quoted(path) + ": " + Reason());
  }
  if (ReadRegularFileOnly(path) != expected) return false;
  if (rename(temp.path().c_str(), path.c_str()) != 0) {
    throw IoError("Cannot write " + Quoted(path) + ": " + Reason());
  }
  temp.Keep();
  return true;
}

void WriteOutputFile(const std::string& path, std::string_view bytes) {
  const std::string target = FollowLinks(path);
  struct stat info {};
  if (lstat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw IoError("Cannot write " + Quoted(path) + ": it is a folder");
    if (!S_ISREG(info.st_mode)) return WriteInPlace(target, path, bytes);
    TemporaryBeside temp(target, path, S_IRUSR | S_IWUSR);
    if (fchmod(temp.fd(), info.st_mode & 0777) != 0) {
      throw IoError("Cannot write " + Quoted(path) + ": " + Reason());
    }
    return WriteAndRename(temp, target, path, bytes);
  }
  // A new file: the usual mode of a new file, the umask applied by the system.
  TemporaryBeside temp(target, path, 0666);
  WriteAndRename(temp, target, path, bytes);
}

#else

std::string ReadRegularFileOnly(const std::string& path) {
  if (const auto kind = NonRegularEntryKind(path)) {
    throw IoError("Cannot read " + Quoted(path) + ": it is " + *kind);
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError("Cannot open " + Quoted(path) + " for reading");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw IoError("Cannot read " + Quoted(path));
  return bytes;
}

namespace {

void WriteBeside(const std::string& target, const std::string& named, std::string_view bytes,
                 std::string_view expected, bool compare, bool& replaced) {
  const std::string temp = target + ".vlttmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw IoError("Cannot create " + Quoted(named));
  }
  std::error_code ec;
  const fs::perms perms = fs::status(target, ec).permissions();
  if (!ec) fs::permissions(temp, perms, ec);
  if (compare && ReadRegularFileOnly(target) != expected) {
    fs::remove(temp, ec);
    replaced = false;
    return;
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp);
    throw IoError("Cannot write " + Quoted(named) + ": " + ec.message());
  }
  replaced = true;
}

}  // namespace

bool ReplaceFileIfUnchanged(const std::string& path, std::string_view expected,
                            std::string_view text) {
  bool replaced = false;
  WriteBeside(path, path, text, expected, true, replaced);
  return replaced;
}

void WriteOutputFile(const std::string& path, std::string_view bytes) {
  const std::string target = FollowLinks(path);
  if (const auto kind = NonRegularEntryKind(target)) {
    throw IoError("Cannot write " + Quoted(path) + ": it is " + *kind);
  }
  bool replaced = false;
  WriteBeside(target, path, bytes, {}, false, replaced);
}

#endif

}  // namespace veltrana
