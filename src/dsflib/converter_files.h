#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dsflib/dsf_model.h"
#include "dsflib/dsf_to_text.h"

namespace veltrana::dsflib {

// A file written under a temporary name in the destination's folder and renamed into place by
// Commit(), so a failed conversion never leaves anything under the final name. Without Commit()
// the temporary file is removed. The path "-" writes to standard output instead. An existing
// path that is not a regular file (a device, a FIFO, or a symbolic link to one) is written in place
// and never replaced; a directory, a FIFO that nobody reads, and a symbolic link to anything else
// (a file, a directory, nothing) are refused, so a link is neither written through nor replaced.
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
  bool inPlace_ = false;
  bool committed_ = false;
};

// The raster side files of a conversion to text: each written under a temporary name as its layer
// comes, and all renamed into place by Commit(); without it, none is left behind.
class RasterSideFiles {
 public:
  void Write(const std::string& name, std::string_view samples);
  void Commit();

 private:
  std::vector<std::unique_ptr<OutputFile>> files_;
};

// Reads a whole file, or standard input for "-"; throws std::runtime_error naming the path.
std::string ReadWholeFile(const std::string& path);

// Reads a whole regular file; a device, FIFO or directory is refused without being read.
std::string ReadRegularFile(const std::string& path);

// A file's bytes, mapped from a regular file (no copy, nothing zeroed), or read whole from
// standard input ("-") or any other kind of file. Throws std::runtime_error naming the path.
class InputBytes {
 public:
  explicit InputBytes(const std::string& path);
  ~InputBytes();
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  std::string_view View() const { return map_ != nullptr ? std::string_view(map_, size_) : read_; }

 private:
  const char* map_ = nullptr;
  std::size_t size_ = 0;
  std::string read_;
};

// A raster layer's name made safe as part of a side file's name: no path separators or control
// characters, no "..", no leading dot, at most 64 bytes, never empty.
std::string SafeSideFileName(std::string_view layerName);

// A RASTER_DATA file: as named (from the working folder when relative), or else beside the text.
// Only a regular file is read, so a device or FIFO can never feed the converter.
class RasterFileLoader {
 public:
  explicit RasterFileLoader(const std::string& textPath);
  // Refuses a file of another size than the layer needs before reading a byte of it.
  std::string operator()(const std::string& path, std::uint64_t expected) const;

 private:
  std::filesystem::path textFolder_;
};

// The DSF bytes that the converter's --text2dsf writes for `text`, the DSF text read from
// `textPath` (which places the raster files its RASTER_DATA lines name). Throws DsfError.
std::string TextToDsfBytes(std::string_view text, const std::string& textPath);
// The same for the text file at `textPath`; throws std::runtime_error when it cannot be read.
std::string TextFileToDsfBytes(const std::string& textPath);

// The DSF of a file's bytes, unpacked first when they are a 7z archive. Throws std::runtime_error
// beginning with `path` when they are not a sound DSF.
DsfFile ReadDsfBytes(std::string bytes, const std::string& path);

// Passes to `text`, in pieces, the text that the converter's --dsf2text writes for the one DSF
// `dsf`, read from `path`, into the text file `textPath`: the banner naming `writer`, then the
// DSF. Its raster layers go to `rasters` under the side-file names made from `textPath`, so they
// lie beside it. Every command is checked before the first piece; throws std::runtime_error
// beginning with `path`.
void ConvertDsfToText(DsfFile dsf, const std::string& path, const std::string& textPath,
                      std::string_view writer, const TextSink& text, const RasterSink& rasters);

}  // namespace veltrana::dsflib
