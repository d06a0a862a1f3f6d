#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace veltrana {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Every "/" and "\" becomes the platform's separator, so built paths read the same way on
// every platform apart from that character.
std::string NativeSeparators(std::string path);

// Joins the parts with the platform's separator (exactly one between two parts, as written:
// a part that already ends in a separator still gets one) and normalises the separators.
std::string JoinPath(std::initializer_list<std::string_view> parts);

// A file-system entry that exists and is not a folder.
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);

// Creates the folder when it does not exist, one level only (a missing parent is not created).
// True when the folder exists afterwards.
bool CreateFolderOneLevel(const std::string& path);

// Removes the file if it is there; a file that cannot be removed is left silently.
void RemoveFile(const std::string& path);

// A file made under a temporary name beside its final path and renamed into place by Commit(),
// so that a failure never leaves a half-written file under the final name. Destroyed without
// Commit(), it removes the temporary file. Every writer of the core's outputs goes through it.
class PendingFile {
 public:
  explicit PendingFile(std::string path);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& path() const { return path_; }
  // Where the content is written until Commit().
  const std::string& TemporaryPath() const { return temporary_; }
  // Renames the temporary file onto the final path, replacing what is there. Throws IoError
  // naming the final path, after removing the temporary file.
  void Commit();

 private:
  std::string path_;
  std::string temporary_;
  bool committed_ = false;
};

// Puts a copy of `from` at `to`: moved or copied to a temporary name beside `to`, then renamed
// into place, so `to` is never seen half-written. `from` may be gone afterwards. Throws IoError.
void PlaceFile(const std::string& from, const std::string& to);

// True when the path names a regular file (or a link to one): not a folder, device or pipe.
bool IsRegularFile(const std::string& path);

// The whole file as bytes; throws IoError naming the path when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Splits text into lines at LF, dropping a CR before it; a last line without an end is kept.
std::vector<std::string> SplitLines(std::string_view text);

// Appends the bytes to the file, creating it when it does not exist. Throws IoError.
void AppendToFile(const std::string& path, std::string_view bytes);

// Writes the lines, each followed by CR LF, to a temporary name beside `path` and renames it into
// place, so a failure never leaves a half-written file under the final name. Throws IoError.
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace veltrana
