#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace veltrana::dsftool {

// A file written under a temporary name in the destination's folder and renamed into place by
// Commit(), so a failed conversion never leaves anything under the final name. Without Commit()
// the temporary file is removed. The path "-" writes to standard output instead.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::string_view bytes);  // throws std::runtime_error on a write failure
  void Commit();                       // flushes, closes and renames; throws on failure
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  bool stdout_ = false;
  bool committed_ = false;
};

// Reads a whole file, or standard input for "-"; throws std::runtime_error naming the path.
std::string ReadWholeFile(const std::string& path);

}  // namespace veltrana::dsftool
