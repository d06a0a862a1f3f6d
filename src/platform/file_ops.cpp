#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include "base/errors.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace fs = std::filesystem;

std::string NativeSeparators(std::string path) {
  for (char& c : path) {
    if (c == '/' || c == '\\') c = kPathSeparator;
  }
  return path;
}

std::string JoinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) joined.push_back(kPathSeparator);
    joined.append(part);
    first = false;
  }
  return NativeSeparators(std::move(joined));
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool CreateFolderOneLevel(const std::string& path) {
  if (FolderExists(path)) return true;
  std::error_code ec;
  fs::create_directory(path, ec);
  return FolderExists(path);
}

void RemoveFile(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

std::string SymbolicLinkRefusal(const std::string& path) {
  return "Cannot write \"" + path +
         "\": it is a symbolic link, which Veltrana neither writes through nor replaces";
}

namespace {

// Windows follows no symbolic link that open() could be fooled by here, and needs binary mode.
#ifdef _WIN32
constexpr int kNoFollow = 0;
constexpr int kNotInherited = O_NOINHERIT | O_BINARY;
#else
constexpr int kNoFollow = O_NOFOLLOW;
constexpr int kNotInherited = O_CLOEXEC;
#endif

long ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<long>(getpid());
#endif
}

bool IsSymbolicLink(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// A name no other writer uses: the process id tells processes apart, the counter the files of one
// process. The counter is the process's, shared by every thread that writes.
std::string TemporaryName(const std::string& path) {
  static std::atomic<unsigned long> counter{0};
  return path + ".vlttmp" + std::to_string(ProcessId()) + "-" + std::to_string(++counter);
}

}  // namespace

PendingFile::PendingFile(std::string path) : path_(std::move(path)) {
  if (IsSymbolicLink(path_)) throw IoError(SymbolicLinkRefusal(path_));
  // O_EXCL never opens what is there, a planted link included; a name that is taken is passed
  // over for the next.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = TemporaryName(path_);
    const int fd =
        open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | kNoFollow | kNotInherited, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
      close(fd);
      RemoveFile(temporary_);
      break;
    }
    return;
  }
  const std::string why = std::strerror(errno);
  temporary_.clear();
  throw IoError("Cannot create \"" + path_ + "\": " + why);
}

PendingFile::~PendingFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) RemoveFile(temporary_);
}

void PendingFile::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (file_ == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    throw IoError("Cannot write \"" + path_ + "\"");
  }
}

void PendingFile::Commit() {
  const bool closed = file_ == nullptr || std::fclose(file_) == 0;
  file_ = nullptr;
  std::error_code ec;
  if (!closed) {
    ec = std::error_code(errno, std::generic_category());
  } else if (IsSymbolicLink(path_)) {
    // Planted while the file was written: still not followed, and not replaced either.
    RemoveFile(temporary_);
    throw IoError(SymbolicLinkRefusal(path_));
  } else {
    fs::rename(temporary_, path_, ec);
  }
  if (ec) {
    RemoveFile(temporary_);
    throw IoError("Cannot write \"" + path_ + "\": " + ec.message());
  }
  committed_ = true;
}

void PlaceFile(const std::string& from, const std::string& to) {
  PendingFile pending(to);
  std::error_code ec;
  // A move is enough on the same file system (it replaces the temporary file, which is the
  // process's own); elsewhere the bytes are copied into that file.
  fs::rename(from, pending.TemporaryPath(), ec);
  if (ec) {
    ec.clear();
    fs::copy_file(from, pending.TemporaryPath(), fs::copy_options::overwrite_existing, ec);
  }
  if (ec) throw IoError("Cannot write \"" + to + "\": " + ec.message());
  pending.Commit();
}

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string ReadWholeFile(const std::string& path) {
  if (FolderExists(path)) throw IoError("Cannot read \"" + path + "\": it is a folder");
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw IoError("Cannot open \"" + path + "\" for reading");
  // One allocation and one read: a tile's text can be hundreds of megabytes.
  const std::streamoff size = in.tellg();
  std::string bytes;
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(bytes.data(), size);
    if (in.gcount() != size) throw IoError("Cannot read \"" + path + "\"");
  }
  // Whatever the size said, read on to the true end (a file that is still growing, or a pipe).
  std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw IoError("Cannot read \"" + path + "\"");
  bytes += rest;
  return bytes;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text.substr(start, stop - start));
    start = last ? text.size() : end + 1;
  }
  return lines;
}

void AppendToFile(const std::string& path, std::string_view bytes) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | kNoFollow | kNotInherited, 0666);
  if (fd < 0) {
    if (IsSymbolicLink(path)) throw IoError(SymbolicLinkRefusal(path));
    throw IoError("Cannot open \"" + path + "\" for appending");
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    throw IoError("Cannot open \"" + path + "\" for appending: it is not a regular file");
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      throw IoError("Cannot write \"" + path + "\"");
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) throw IoError("Cannot write \"" + path + "\"");
}

void WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
  TextFileWriter out(path);
  for (const std::string& line : lines) out.WriteLine(line);
  out.Commit();
}

namespace {

// The parts of a relative path, or none when one of them is empty, "." or "..".
std::vector<std::string> PathParts(const std::string& relative) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find_first_of("/\\", start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return {};
    parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

}  // namespace

#ifndef _WIN32

namespace {

// An open folder, closed when it goes.
class FolderHandle {
 public:
  FolderHandle() = default;
  explicit FolderHandle(int fd) : fd_(fd) {}
  ~FolderHandle() { Reset(-1); }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

enum class Walk { Reached, Missing, Refused };

// Opens the folder that holds the last of `parts` below `root`, one real folder at a time and
// never through a link, making missing folders when `create` is set. Refused: `problem` names the
// part on the way that is a link or no folder, or that cannot be made.
Walk OpenHoldingFolder(const std::string& root, const std::vector<std::string>& parts, bool create,
                       FolderHandle& folder, std::string& problem) {
  folder.Reset(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd() < 0) {
    const int error = errno;
    problem = Quoted(root) + " cannot be opened: " + std::strerror(error);
    return create || error != ENOENT ? Walk::Refused : Walk::Missing;
  }
  std::string path = root;
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    const char* name = parts[k].c_str();
    path = JoinPath({path, parts[k]});
    if (create && mkdirat(folder.fd(), name, 0777) != 0 && errno != EEXIST) {
      problem = Quoted(path) + " cannot be created: " + std::strerror(errno);
      return Walk::Refused;
    }
    const int fd = openat(folder.fd(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT) return Walk::Missing;
      struct stat info {};
      if (fstatat(folder.fd(), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
        problem = Quoted(path) + " is a symbolic link";
      } else if (error == ENOTDIR) {
        problem = Quoted(path) + " is not a folder";
      } else {
        problem = Quoted(path) + " cannot be opened: " + std::strerror(error);
      }
      return Walk::Refused;
    }
    folder.Reset(fd);
  }
  return Walk::Reached;
}

// What the last of `parts` is in the folder, not followed: its stat, false when it is missing.
bool EntryInfo(const FolderHandle& folder, const std::vector<std::string>& parts,
               struct stat& info) {
  return fstatat(folder.fd(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Why an entry that is there cannot be replaced by a file, or nothing.
std::optional<std::string> FinalNameProblem(const std::string& path, const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return Quoted(path) + " is a symbolic link";
  if (S_ISDIR(info.st_mode)) return Quoted(path) + " is a folder";
  return std::nullopt;
}

bool RemoveTreeAt(int parent, const std::string& name) {
  struct stat info {};
  if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  // The names first, then the removals, so that the listing never sees its own changes.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.push_back(entryName);
  }
  bool all = true;
  for (const std::string& entryName : names) all = RemoveTreeAt(dirfd(dir), entryName) && all;
  closedir(dir);
  return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && all;
}

}  // namespace

std::optional<std::string> PlacementProblemInside(const std::string& root,
                                                  const std::string& relative) {
  const std::vector<std::string> parts = PathParts(relative);
  if (parts.empty()) return Quoted(relative) + " is not a path inside " + Quoted(root);
  FolderHandle folder;
  std::string problem;
  switch (OpenHoldingFolder(root, parts, false, folder, problem)) {
    case Walk::Missing:
      return std::nullopt;
    case Walk::Refused:
      return problem;
    case Walk::Reached:
      break;
  }
  struct stat info {};
  if (!EntryInfo(folder, parts, info)) return std::nullopt;
  return FinalNameProblem(JoinPath({root, relative}), info);
}

bool IsRegularFileInside(const std::string& root, const std::string& relative) {
  const std::vector<std::string> parts = PathParts(relative);
  FolderHandle folder;
  std::string problem;
  struct stat info {};
  return !parts.empty() &&
         OpenHoldingFolder(root, parts, false, folder, problem) == Walk::Reached &&
         EntryInfo(folder, parts, info) && S_ISREG(info.st_mode);
}

bool RemoveRegularFileInside(const std::string& root, const std::string& relative) {
  const std::vector<std::string> parts = PathParts(relative);
  FolderHandle folder;
  std::string problem;
  struct stat info {};
  if (parts.empty() || OpenHoldingFolder(root, parts, false, folder, problem) != Walk::Reached ||
      !EntryInfo(folder, parts, info) || !S_ISREG(info.st_mode)) {
    return false;
  }
  return unlinkat(folder.fd(), parts.back().c_str(), 0) == 0;
}

void MoveFileInside(const std::string& from, const std::string& root, const std::string& relative) {
  const std::string target = JoinPath({root, relative});
  const auto refuse = [&](const std::string& why) {
    throw IoError("Cannot move \"" + from + "\" into place as \"" + target + "\": " + why);
  };
  const std::vector<std::string> parts = PathParts(relative);
  if (parts.empty()) refuse("it is not a path inside " + Quoted(root));
  FolderHandle folder;
  std::string problem;
  if (OpenHoldingFolder(root, parts, true, folder, problem) != Walk::Reached) refuse(problem);
  struct stat info {};
  if (EntryInfo(folder, parts, info)) {
    if (const auto why = FinalNameProblem(target, info)) refuse(*why);
  }
  if (renameat(AT_FDCWD, from.c_str(), folder.fd(), parts.back().c_str()) != 0) {
    refuse(std::strerror(errno));
  }
}

bool RemoveFolderTree(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
    trimmed.pop_back();
  const fs::path named(trimmed);
  const std::string parent = named.has_parent_path() ? named.parent_path().string() : ".";
  const FolderHandle folder(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd() < 0) return errno == ENOENT;
  return RemoveTreeAt(folder.fd(), named.filename().string());
}

#else

// Without descriptors for folders, each part is looked at before it is used.
namespace {

std::optional<std::string> WayProblem(const std::string& root,
                                      const std::vector<std::string>& parts, bool& missing) {
  std::string path = root;
  missing = false;
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    path = JoinPath({path, parts[k]});
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) {
      missing = true;
      return std::nullopt;
    }
    if (fs::is_symlink(status)) return Quoted(path) + " is a symbolic link";
    if (!fs::is_directory(status)) return Quoted(path) + " is not a folder";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PlacementProblemInside(const std::string& root,
                                                  const std::string& relative) {
  const std::vector<std::string> parts = PathParts(relative);
  if (parts.empty()) return Quoted(relative) + " is not a path inside " + Quoted(root);
  bool missing = false;
  if (auto problem = WayProblem(root, parts, missing)) return problem;
  const std::string path = JoinPath({root, relative});
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (fs::is_symlink(status)) return Quoted(path) + " is a symbolic link";
  if (fs::is_directory(status)) return Quoted(path) + " is a folder";
  return std::nullopt;
}

bool IsRegularFileInside(const std::string& root, const std::string& relative) {
  const std::vector<std::string> parts = PathParts(relative);
  bool missing = false;
  if (parts.empty() || WayProblem(root, parts, missing) || missing) return false;
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(JoinPath({root, relative}), ec));
}

bool RemoveRegularFileInside(const std::string& root, const std::string& relative) {
  if (!IsRegularFileInside(root, relative)) return false;
  std::error_code ec;
  return fs::remove(JoinPath({root, relative}), ec);
}

void MoveFileInside(const std::string& from, const std::string& root, const std::string& relative) {
  const std::string target = JoinPath({root, relative});
  const std::vector<std::string> parts = PathParts(relative);
  std::string path = root;
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    path = JoinPath({path, parts[k]});
    CreateFolderOneLevel(path);
  }
  std::error_code ec;
  if (auto problem = PlacementProblemInside(root, relative)) {
    throw IoError("Cannot move \"" + from + "\" into place as \"" + target + "\": " + *problem);
  }
  fs::rename(from, target, ec);
  if (ec) {
    throw IoError("Cannot move \"" + from + "\" into place as \"" + target + "\": " + ec.message());
  }
}

bool RemoveFolderTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return !fs::exists(fs::symlink_status(path, ec));
}

#endif

}  // namespace veltrana
