#include "support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/number_text.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_to_text.h"
#include "dsflib/seven_zip.h"
#include "synthetic_tile.h"

namespace veltrana::testing {
namespace fs = std::filesystem;

std::string RecordingReporter::Transcript() const {
  std::string text;
  for (const Line& line : lines) text += line.text + (line.toStatus ? " [status]\n" : "\n");
  for (const std::vector<int>& reset : resets) {
    for (int value : reset) text += std::to_string(value) + " ";
    text += "\n";
  }
  return text + std::to_string(steps) + " steps\n";
}

std::vector<std::string> RecordingReporter::Texts() const {
  std::vector<std::string> texts;
  for (const Line& line : lines) texts.push_back(line.text);
  return texts;
}

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("veltrana-test-" + std::to_string(rd()));
    if (fs::create_directory(candidate)) {
      path_ = fs::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ScopedWorkingFolder::ScopedWorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
  fs::current_path(folder);
}

ScopedWorkingFolder::~ScopedWorkingFolder() {
  std::error_code ec;
  fs::current_path(previous_, ec);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string SyntheticTileText(int cellsPerSide, int extraLines) {
  std::ostringstream text;
  SyntheticTileOptions options;
  options.west = 0;
  options.south = 0;
  options.cellsPerSide = cellsPerSide;
  options.extraLines = extraLines;
  WriteSyntheticTile(text, options);
  return text.str();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string WriteScript(const std::filesystem::path& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (value != nullptr) setenv(name, value, 1);
}

ScopedEnv::~ScopedEnv() {
  unsetenv(name_);
}

void CopyDemo(const fs::path& root, const std::string& converter) {
  fs::create_directories(root / "examples");
  fs::copy(fs::path(VELTRANA_SOURCE_DIR) / "examples/demo", root / "examples/demo",
           fs::copy_options::recursive);
  // A demo already run in the source tree leaves its package there; start without it.
  fs::remove_all(root / "examples/demo/X-Plane 11/Custom Scenery/VeltranaDemo");
  // The job names the converter by its place in the build folder, relative to the repository.
  fs::create_directories(root / "build/src/dsftool");
  fs::create_symlink(converter, root / "build/src/dsftool/veltrana-dsftool");
}

bool HasSevenZip() {
  return fs::exists("/usr/bin/7zz");
}

DecodedDsf DecodeDsfFile(const std::filesystem::path& path) {
  std::string bytes = ReadFile(path);
  if (dsflib::LooksLikeSevenZip(bytes)) bytes = dsflib::UnpackFirstFile(bytes);
  DecodedDsf decoded;
  dsflib::WriteDsfText(
      dsflib::ReadDsf(bytes), {}, [&](std::string_view piece) { decoded.text += piece; },
      [&](const std::string& name, std::string_view data) { decoded.rasters[name] = data; });
  return decoded;
}

std::string DsfFileText(const std::filesystem::path& path) {
  return DecodeDsfFile(path).text;
}

void InstallPackedTile(const std::string& converter, const std::filesystem::path& work,
                       const std::filesystem::path& folder) {
  const std::string convert = "'" + converter + "' --text2dsf '" + (work / "src.txt").string() +
                              "' '" + (work / "+33-089.dsf").string() + "' >/dev/null";
  const std::string pack =
      "cd '" + work.string() + "' && /usr/bin/7zz a -bd -bso0 tile.7z +33-089.dsf >/dev/null";
  for (const std::string& command : {convert, pack}) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }
  fs::create_directories(folder);
  fs::copy_file(work / "tile.7z", folder / "+33-089.dsf", fs::copy_options::overwrite_existing);
}

DefinitionUses ReadDefinitionUses(const std::string& text, const std::string& definition,
                                  const std::string& begin, const std::string& point) {
  DefinitionUses result;
  std::istringstream in(text);
  bool open = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == definition) {
      result.definitions.push_back(line);
    } else if (keyword == begin) {
      std::string index;
      words >> index;
      result.uses.push_back({static_cast<int>(ParseNumber(index)), {}});
      open = true;
    } else if (keyword == point && open) {
      std::string x;
      std::string y;
      words >> x >> y;
      result.uses.back().points.emplace_back(ParseNumber(x), ParseNumber(y));
    } else if (keyword.rfind("END_", 0) == 0 && keyword != "END_PRIMITIVE" &&
               keyword != "END_WINDING") {
      open = false;
    }
  }
  return result;
}

TileImages ImagesOfTile(const TwoTileGrid& grid, int east, const std::string& definitionStart,
                        const std::string& extension) {
  TileImages images;
  images.file = east != 0 ? "+33-088.dsf" : "+33-089.dsf";
  const int first = east != 0 ? grid.firstEastColumn : 0;
  const int last = east != 0 ? 7 : grid.lastWestColumn;
  const double west = ParseNumber(grid.west);
  for (int r = 0; r < 2; ++r) {
    for (int col = first; col <= last; ++col) {
      images.definitions.push_back(definitionStart + "Demo_" + std::to_string(col + 1) + "_" +
                                   std::to_string(r + 1) + extension);
      images.bounds.push_back(
          {west + col * 0.125, west + (col + 1) * 0.125, 33.25 + r * 0.25, 33.5 + r * 0.25});
    }
  }
  return images;
}

}  // namespace veltrana::testing
