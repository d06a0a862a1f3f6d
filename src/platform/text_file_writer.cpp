#include "platform/text_file_writer.h"

#include "base/errors.h"

namespace veltrana {

TextFileWriter::TextFileWriter(std::string path)
    : pending_(std::move(path)), file_(pending_.Stream()) {
  buffer_.reserve(1 << 16);
}

// The pending file closes and removes what was written.
TextFileWriter::~TextFileWriter() = default;

void TextFileWriter::Flush() {
  if (buffer_.empty()) return;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    throw IoError("Cannot write \"" + pending_.path() + "\"");
  }
  buffer_.clear();
}

void TextFileWriter::WriteRaw(std::string_view bytes) {
  if (bytes.size() >= (1 << 16)) {
    // Large runs go out as they are, without a copy through the buffer.
    Flush();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      throw IoError("Cannot write \"" + pending_.path() + "\"");
    }
    return;
  }
  buffer_.append(bytes);
  if (buffer_.size() >= (1 << 16)) Flush();
}

void TextFileWriter::WriteLine(std::string_view line) {
  buffer_.append(line);
  buffer_.append("\r\n");
  if (buffer_.size() >= (1 << 16)) Flush();
}

void TextFileWriter::Commit() {
  Flush();
  file_ = nullptr;
  pending_.Commit();
}

}  // namespace veltrana
