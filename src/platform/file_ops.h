#pragma once

#include <cstdio>
#include <initializer_list>
#include <optional>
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
//
// Nothing is ever written through a symbolic link: the temporary name is the file's own (the
// process id and a counter, created exclusively and never through a link, so a link planted
// under any name is left alone), and a final name that is a symbolic link is refused, when the
// file is made and again before the rename, rather than replaced: a link in a package may be
// the user's or another program's, and either way it is not the program's to change.
class PendingFile {
 public:
  // Creates the temporary file. Throws IoError naming the final path when the final name is a
  // symbolic link or the temporary file cannot be made.
  explicit PendingFile(std::string path);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& path() const { return path_; }
  // Where the content is written until Commit(): through Stream() or Write(), or by a writer
  // that opens this path itself (the file is there, empty, and the process's own).
  const std::string& TemporaryPath() const { return temporary_; }
  // The open temporary file.
  std::FILE* Stream() const { return file_; }
  // Appends the bytes to the temporary file; throws IoError naming the final path.
  void Write(std::string_view bytes);
  // Closes the temporary file and renames it onto the final path, replacing a file that is
  // there. Throws IoError naming the final path, after removing the temporary file.
  void Commit();

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

// The message of a write refused because the final name is a symbolic link.
std::string SymbolicLinkRefusal(const std::string& path);

// Puts a copy of `from` at `to`: moved or copied to a temporary name beside `to`, then renamed
// into place, so `to` is never seen half-written. `from` may be gone afterwards. Throws IoError.
void PlaceFile(const std::string& from, const std::string& to);

// True when the path names a regular file (or a link to one): not a folder, device or pipe.
bool IsRegularFile(const std::string& path);

// The whole file as bytes; throws IoError naming the path when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Splits text into lines at LF, dropping a CR before it; a last line without an end is kept.
std::vector<std::string> SplitLines(std::string_view text);

// Appends the bytes to the file, creating it when it does not exist; a symbolic link or anything
// but a regular file there is refused. Throws IoError.
void AppendToFile(const std::string& path, std::string_view bytes);

// Writes the lines, each followed by CR LF, to a temporary name beside `path` and renames it into
// place, so a failure never leaves a half-written file under the final name. Throws IoError.
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

// Files inside a folder reached without following a symbolic link: `relative` names an entry below
// the folder `root` ("/" or "\" between its parts, none of them empty, "." or ".."), and every part
// on the way must be a real folder. `root` itself may be a link (a package the user keeps on
// another disk); nothing below it is followed.

// Why a file cannot be placed at `relative` below `root`, or nothing: a part on the way that is a
// symbolic link or not a folder, or a final name that is a symbolic link or a folder, named by
// its path. Folders that do not exist yet are no problem.
std::optional<std::string> PlacementProblemInside(const std::string& root,
                                                  const std::string& relative);

// True when `relative` is a regular file below `root`, reached through real folders only.
bool IsRegularFileInside(const std::string& root, const std::string& relative);

// Removes `relative` below `root` when it is a regular file reached through real folders only;
// a symbolic link, at the end or on the way, is never removed or followed. True when removed.
bool RemoveRegularFileInside(const std::string& root, const std::string& relative);

// Renames the file `from` to `relative` below `root`, making the missing folders on the way one
// level at a time. Refuses, with IoError naming the final path and the part at fault, a symbolic
// link on the way or at the final name, so that nothing outside `root` is ever written.
void MoveFileInside(const std::string& from, const std::string& root, const std::string& relative);

// Removes the folder and everything in it without following a symbolic link: a link inside is
// removed itself, never what it points to, and a link at `path` is only unlinked. True when
// nothing is left at the path.
bool RemoveFolderTree(const std::string& path);

}  // namespace veltrana
