#include "platform/text_file_writer.h"

#include <filesystem>
#include <system_error>

#include "base/errors.h"

namespace veltrana {

TextFileWriter::TextFileWriter(std::string path)
    : path_(std::move(path)), temporary_(path_ + ".vlttmp") {
  file_ = std::fopen(temporary_.c_str(), "wb");
  if (file_ == nullptr) throw IoError("Cannot create \"" + path_ + "\"");
  buffer_.reserve(1 << 16);
}

TextFileWriter::~TextFileWriter() {
  if (file_ != nullptr) {
    std::fclose(file_);
    std::remove(temporary_.c_str());
  }
}

void TextFileWriter::Flush() {
  if (buffer_.empty()) return;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    throw IoError("Cannot write \"" + path_ + "\"");
  }
  buffer_.clear();
}

void TextFileWriter::WriteRaw(std::string_view bytes) {
  if (bytes.size() >= (1 << 16)) {
    // Large runs go out as they are, without a copy through the buffer.
    Flush();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      throw IoError("Cannot write \"" + path_ + "\"");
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
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) {
    std::remove(temporary_.c_str());
    throw IoError("Cannot write \"" + path_ + "\"");
  }
  std::error_code ec;
  std::filesystem::rename(temporary_, path_, ec);
  if (ec) {
    std::remove(temporary_.c_str());
    throw IoError("Cannot write \"" + path_ + "\": " + ec.message());
  }
}

}  // namespace veltrana
