#include "output/texture_check.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "base/number_text.h"
#include "model/run.h"
#include "output/draped_polygons.h"
#include "output/scenery_folders.h"
#include "output/terrain_files.h"
#include "platform/file_ops.h"

namespace veltrana {
namespace {

// A PNG's signature and IHDR chunk, or a DDS's magic and header.
constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kNamesShown = 3;

std::uint32_t LittleWord(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + k]);
  return v;
}

std::uint32_t BigWord(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(b[at + k]);
  return v;
}

// The bytes of a DDS top level of `fourCc` blocks: 8 per 4 × 4 block for DXT1, 16 otherwise;
// 0 for a format this program does not write.
unsigned long long TopLevelBytes(std::uint32_t fourCc, int width, int height) {
  const unsigned long long blocks = static_cast<unsigned long long>((width + 3) / 4) *
                                    static_cast<unsigned long long>((height + 3) / 4);
  if (fourCc == 0x31545844) return blocks * 8;                           // DXT1
  if (fourCc == 0x33545844 || fourCc == 0x35545844) return blocks * 16;  // DXT3, DXT5
  return 0;
}

std::string Whole(long long v) {
  return FormatNumber(static_cast<double>(v), 1, 0);
}

std::string Names(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t k = 0; k < names.size() && k < kNamesShown; ++k) {
    out += (k == 0 ? "" : ", ") + names[k];
  }
  if (names.size() > kNamesShown) out += " and " + Whole(names.size() - kNamesShown) + " more";
  return out;
}

}  // namespace

TextureHeader ReadTextureHeader(const std::string& b, unsigned long long fileSize) {
  TextureHeader h;
  static const std::string kPng("\x89PNG\r\n\x1a\n", 8);
  if (b.compare(0, 8, kPng) == 0) {
    h.type = "PNG";
    // The IHDR chunk comes first: length, "IHDR", width, height (big-endian).
    if (b.size() >= 24 && b.compare(12, 4, "IHDR") == 0) {
      h.width = static_cast<int>(BigWord(b, 16));
      h.height = static_cast<int>(BigWord(b, 20));
      h.complete = true;
    }
    return h;
  }
  if (b.compare(0, 4, "DDS ") == 0) {
    h.type = "DDS";
    if (b.size() >= kHeaderBytes) {
      h.height = static_cast<int>(LittleWord(b, 12));
      h.width = static_cast<int>(LittleWord(b, 16));
      const unsigned long long top = TopLevelBytes(LittleWord(b, 84), h.width, h.height);
      h.complete = top > 0 && fileSize >= kHeaderBytes + top;
    }
  }
  return h;
}

std::vector<std::string> JobTextureNames(const Run& run) {
  const ImageGrid& g = run.grid;
  const bool drape = run.job.Method == PlacementMethod::DrapedPoly;
  const bool day = drape || !run.job.LITonly;
  const bool night = run.job.LITtextures || run.job.LITonly;
  std::vector<std::string> names;
  for (int r = 0; r < g.LatImages; ++r) {
    for (int c = 0; c < g.LonImages; ++c) {
      if (day) names.push_back(ImageFileName(run, c, r));
    }
  }
  for (int r = 0; night && r < g.LatImages; ++r) {
    for (int c = 0; c < g.LonImages; ++c) {
      names.push_back(drape ? DrapedNightTextureName(run, c, r)
                            : "LIT_" + ImageFileName(run, c, r));
    }
  }
  // Single-image mode names one texture for every image.
  std::vector<std::string> unique;
  for (const std::string& name : names) {
    bool seen = false;
    for (const std::string& u : unique) seen = seen || u == name;
    if (!seen) unique.push_back(name);
  }
  return unique;
}

TextureCheck CheckPackageTextures(const Run& run) {
  TextureCheck check;
  check.folder = JoinPath({SceneryFolder(run), "textures"});
  check.shownFolder = NativeSeparators("Custom Scenery\\" + run.job.Scenery + "\\textures");
  const bool sid = run.flags.SingleImageDebugMode;
  check.type = sid ? "PNG" : std::string(ImageTypeText(run.job));
  check.size = sid ? 2048 : static_cast<int>(ParseNumber(std::string(ImageSizeText(run.job))));
  const std::vector<std::string> names = JobTextureNames(run);
  check.expected = static_cast<int>(names.size());
  for (const std::string& name : names) {
    const std::string path = JoinPath({check.folder, name});
    if (!IsRegularFile(path)) {
      check.missing.push_back(name);
      continue;
    }
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::string first(kHeaderBytes, '\0');
    in.read(first.data(), static_cast<std::streamsize>(first.size()));
    first.resize(static_cast<std::size_t>(in.gcount()));
    std::error_code error;
    const auto bytes = std::filesystem::file_size(std::filesystem::path(path), error);
    const TextureHeader h = ReadTextureHeader(first, error ? 0 : bytes);
    if (h.type.empty() || !h.complete) {
      check.wrong.push_back(name + " (unreadable)");
    } else if (h.type != check.type) {
      check.wrong.push_back(name + " (" + h.type + ")");
    } else if (h.width != check.size || h.height != check.size) {
      check.wrong.push_back(name + " (" + Whole(h.width) + " x " + Whole(h.height) + ")");
    } else {
      ++check.good;
    }
  }
  return check;
}

std::string TextureCheckLine(const TextureCheck& check) {
  const std::string kind =
      check.type + " of " + Whole(check.size) + " x " + Whole(check.size) + " pixels";
  if (check.AllInPlace()) {
    return "Textures: all " + Whole(check.expected) + " present as " + kind;
  }
  std::string line =
      "Textures: " + Whole(check.good) + " of " + Whole(check.expected) + " present as " + kind;
  if (!check.missing.empty()) line += "; missing: " + Names(check.missing);
  if (!check.wrong.empty()) line += "; wrong: " + Names(check.wrong);
  return line;
}

}  // namespace veltrana
