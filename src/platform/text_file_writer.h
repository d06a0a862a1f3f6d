#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/file_ops.h"

namespace veltrana {

// Writes a text file line by line with CR LF line ends. The lines go to a temporary name beside
// the final one, which Commit() renames into place; a writer destroyed without Commit() removes
// its temporary file, so a failure never leaves a half-written file under the final name. As
// every pending file, it never writes through a symbolic link and refuses a final name that is
// one. Every failure throws IoError naming the final path.
class TextFileWriter {
 public:
  explicit TextFileWriter(std::string path);
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  void WriteLine(std::string_view line);
  // Writes bytes as they are (the caller supplies any line ends).
  void WriteRaw(std::string_view bytes);
  void Commit();

 private:
  void Flush();
  PendingFile pending_;
  std::FILE* file_;  // the pending file's, until Commit()
  std::string buffer_;
};

}  // namespace veltrana
