#include "dsflib/converter_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "dsflib/dsf_error.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_writer.h"
#include "dsflib/seven_zip.h"
#include "dsflib/text_to_dsf.h"

namespace veltrana::dsflib {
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
  struct stat info {};
  struct stat named {};
  if (lstat(path_.c_str(), &named) == 0 && S_ISLNK(named.st_mode) &&
      (stat(path_.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
    // Written through, the link would change a file elsewhere; renamed over, it would be lost.
    // Only a link to a device or FIFO (/dev/stdout) is written through, as the node itself is.
    throw std::runtime_error("cannot write " + path_ +
                             ": it is a symbolic link; name the file itself");
  }
  if (stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode))
      throw std::runtime_error("cannot write " + path_ + ": it is a directory");
    // Renaming over a device or FIFO would replace the node itself, so write through it. A FIFO
    // without a reader would block forever; O_NONBLOCK makes that an error (ENXIO) instead.
    const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const std::string why =
          errno == ENXIO && S_ISFIFO(info.st_mode) ? "it is a FIFO that nobody reads" : Reason();
      throw std::runtime_error("cannot write " + path_ + ": " + why);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        (file_ = fdopen(fd, "wb")) == nullptr) {
      const std::string why = Reason();
      close(fd);
      throw std::runtime_error("cannot write " + path_ + ": " + why);
    }
    inPlace_ = true;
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
  if (!inPlace_) std::remove(temp_.c_str());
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
  if (inPlace_) {
    committed_ = true;
    return;
  }
  // mkstemp makes the file private; give it the usual permissions of a new file.
  const mode_t mask = umask(0);
  umask(mask);
  std::filesystem::permissions(temp_, static_cast<std::filesystem::perms>(0666 & ~mask));
  if (std::rename(temp_.c_str(), path_.c_str()) != 0)
    throw std::runtime_error("cannot rename " + temp_ + " to " + path_ + ": " + Reason());
  committed_ = true;
}

void RasterSideFiles::Write(const std::string& name, std::string_view samples) {
  files_.push_back(std::make_unique<OutputFile>(name));
  files_.back()->Write(samples);
}

void RasterSideFiles::Commit() {
  for (auto& file : files_) file->Commit();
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

std::string ReadRegularFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open; the type is then checked on
  // the opened file itself.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + Reason());
  struct stat info {};
  const bool known = fstat(fd, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    const std::string why = known ? "it is not a regular file" : Reason();
    close(fd);
    throw std::runtime_error("cannot read " + path + ": " + why);
  }
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = n < 0 ? Reason() : "the file shrank while it was read";
      close(fd);
      throw std::runtime_error("cannot read " + path + ": " + why);
    }
    have += static_cast<std::size_t>(n);
  }
  close(fd);
  return bytes;
}

std::string SafeSideFileName(std::string_view layerName) {
  constexpr std::size_t kMaxLength = 64;
  std::string safe;
  for (const char ch : layerName) {
    const auto c = static_cast<unsigned char>(ch);
    const bool bad = c == '/' || c == '\\' || c < 0x20 || c == 0x7F ||
                     (c == '.' && (safe.empty() || safe.back() == '.'));
    safe += bad ? '_' : ch;
  }
  if (safe.size() > kMaxLength) {
    std::size_t cut = kMaxLength;
    // Do not split a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
    safe.resize(cut);
  }
  return safe.empty() ? "raster" : safe;
}

InputBytes::InputBytes(const std::string& path) {
  // Only a regular file is opened here: opening a FIFO would take its writer's data stream.
  struct stat named {};
  if (path != "-" && stat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode)) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
      void* map =
          mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) {
        madvise(map, static_cast<std::size_t>(info.st_size), MADV_SEQUENTIAL);
        map_ = static_cast<const char*>(map);
        size_ = static_cast<std::size_t>(info.st_size);
      }
    }
    if (fd >= 0) close(fd);
    if (map_ != nullptr) return;
  }
  read_ = ReadWholeFile(path);
}

InputBytes::~InputBytes() {
  if (map_ != nullptr) munmap(const_cast<char*>(map_), size_);
}

RasterFileLoader::RasterFileLoader(const std::string& textPath)
    : textFolder_(textPath == "-" ? std::filesystem::path()
                                  : std::filesystem::path(textPath).parent_path()) {}

std::string RasterFileLoader::operator()(const std::string& path, std::uint64_t expected) const {
  std::string chosen = path;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && std::filesystem::path(path).is_relative() &&
      !textFolder_.empty()) {
    const std::string beside = (textFolder_ / path).string();
    if (std::filesystem::exists(beside, ec)) chosen = beside;
  }
  auto wrongSize = [&](std::uint64_t size) {
    return DsfError("raster file " + chosen + " holds " + std::to_string(size) +
                    " bytes, but the layer's width x height x bpp is " + std::to_string(expected) +
                    " bytes");
  };
  try {
    if (std::filesystem::is_regular_file(chosen, ec)) {
      const std::uint64_t size = std::filesystem::file_size(chosen, ec);
      if (!ec && size != expected) throw wrongSize(size);
    }
    std::string bytes = ReadRegularFile(chosen);
    if (bytes.size() != expected) throw wrongSize(bytes.size());
    return bytes;
  } catch (const DsfError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw DsfError(std::string("raster file: ") + e.what());
  }
}

std::string TextToDsfBytes(std::string_view text, const std::string& textPath) {
  const RasterFileLoader loader(textPath);
  return WriteDsf(
      TextToDsfWithSizes(text, [&loader](const std::string& path, std::uint64_t expected) {
        return loader(path, expected);
      }));
}

std::string TextFileToDsfBytes(const std::string& textPath) {
  const InputBytes text(textPath);
  return TextToDsfBytes(text.View(), textPath);
}

DsfFile ReadDsfBytes(std::string bytes, const std::string& path) {
  if (LooksLikeSevenZip(bytes)) bytes = UnpackFirstFile(bytes, path);
  try {
    return ReadDsf(bytes);
  } catch (const DsfError& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

void ConvertDsfToText(DsfFile dsf, const std::string& path, const std::string& textPath,
                      std::string_view writer, const TextSink& text, const RasterSink& rasters) {
  try {
    GuessDivisionsAndHeights(dsf);
  } catch (const DsfError& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  // A raster's name comes from the DSF; it must not steer its side file out of the folder.
  for (std::string& name : dsf.rasterNames) name = SafeSideFileName(name);
  DsfTextOptions options;
  options.fileLabel = path;
  options.rasterBase = textPath;
  text(DsfTextBanner(writer));
  WriteDsfText(dsf, options, text, rasters);
}

}  // namespace veltrana::dsflib
