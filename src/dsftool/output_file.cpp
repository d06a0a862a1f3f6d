#include "dsftool/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace veltrana::dsftool {
namespace {

std::string Reason() {
  return std::strerror(errno);
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  if (path_ == "-") {
    stdout_ = true;
    file_ = stdout;
    return;
  }
  std::string pattern = path_ + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("cannot create " + pattern + ": " + Reason());
  temp_ = name.data();
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    close(fd);
    std::remove(temp_.c_str());
    throw std::runtime_error("cannot write " + temp_ + ": " + Reason());
  }
}

OutputFile::~OutputFile() {
  if (stdout_ || committed_) return;
  if (file_ != nullptr) std::fclose(file_);
  std::remove(temp_.c_str());
}

void OutputFile::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    throw std::runtime_error("cannot write " + (stdout_ ? std::string("standard output") : path_) +
                             ": " + Reason());
}

void OutputFile::Commit() {
  if (stdout_) {
    if (std::fflush(stdout) != 0)
      throw std::runtime_error("cannot write standard output: " + Reason());
    committed_ = true;
    return;
  }
  const int flushed = std::fflush(file_);
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (flushed != 0 || closed != 0)
    throw std::runtime_error("cannot write " + path_ + ": " + Reason());
  // mkstemp makes the file private; give it the usual permissions of a new file.
  const mode_t mask = umask(0);
  umask(mask);
  std::filesystem::permissions(temp_, static_cast<std::filesystem::perms>(0666 & ~mask));
  if (std::rename(temp_.c_str(), path_.c_str()) != 0)
    throw std::runtime_error("cannot rename " + temp_ + " to " + path_ + ": " + Reason());
  committed_ = true;
}

std::string ReadWholeFile(const std::string& path) {
  std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) throw std::runtime_error("cannot open " + path + ": " + Reason());
  std::string bytes;
  std::size_t have = 0;
  if (in != stdin && std::fseek(in, 0, SEEK_END) == 0) {
    const long size = std::ftell(in);
    if (size > 0) {
      std::rewind(in);
      bytes.resize(static_cast<std::size_t>(size));
      have = std::fread(bytes.data(), 1, bytes.size(), in);
      bytes.resize(have);
    } else {
      std::rewind(in);
    }
  }
  char buffer[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
    bytes.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  const bool failed = std::ferror(in) != 0;
  if (in != stdin) std::fclose(in);
  if (failed) throw std::runtime_error("cannot read " + path + ": " + Reason());
  return bytes;
}

}  // namespace veltrana::dsftool
