#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace veltrana::dsflib {

// Every failure of the DSF library. The message names where it happened: a byte offset for
// binary DSF data, a line number for DSF text.
class DsfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Binary data that breaks the format; the message ends with "at byte N".
class DsfFormatError : public DsfError {
 public:
  DsfFormatError(const std::string& what, std::size_t offset)
      : DsfError(what + " at byte " + std::to_string(offset)), offset_(offset) {}
  std::size_t Offset() const { return offset_; }

 private:
  std::size_t offset_;
};

// DSF text that cannot be converted; the message starts with "line N: ".
class DsfTextError : public DsfError {
 public:
  DsfTextError(std::size_t line, const std::string& what)
      : DsfError("line " + std::to_string(line) + ": " + what), line_(line) {}
  std::size_t Line() const { return line_; }

 private:
  std::size_t line_;
};

}  // namespace veltrana::dsflib
