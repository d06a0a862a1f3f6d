#include "platform/file_ops.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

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

PendingFile::PendingFile(std::string path)
    : path_(std::move(path)), temporary_(path_ + ".vlttmp") {}

PendingFile::~PendingFile() {
  if (!committed_) RemoveFile(temporary_);
}

void PendingFile::Commit() {
  std::error_code ec;
  fs::rename(temporary_, path_, ec);
  if (ec) {
    RemoveFile(temporary_);
    throw IoError("Cannot write \"" + path_ + "\": " + ec.message());
  }
  committed_ = true;
}

void PlaceFile(const std::string& from, const std::string& to) {
  PendingFile pending(to);
  std::error_code ec;
  // A move is enough on the same file system; elsewhere the bytes are copied.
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
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) throw IoError("Cannot open \"" + path + "\" for appending");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw IoError("Cannot write \"" + path + "\"");
}

void WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
  TextFileWriter out(path);
  for (const std::string& line : lines) out.WriteLine(line);
  out.Commit();
}

}  // namespace veltrana
