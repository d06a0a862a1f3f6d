#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "model/run.h"
#include "output/texture_check.h"
#include "planning/generate.h"
#include "support/xplane_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::HasSevenZip;
using testing::RecordingReporter;
using testing::ScopedWorkingFolder;
using testing::TempDir;
using testing::WriteFile;
using testing::XPlaneFixture;

std::string BigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string LittleEndian(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// The start of a PNG: signature and IHDR chunk (what the check reads).
std::string PngHead(int width, int height) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian(13) + "IHDR" + BigEndian(width) +
         BigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5) + BigEndian(0);
}

// A DXT1 DDS whose top level is all there (zero blocks).
std::string Dds(int width, int height) {
  std::string h =
      "DDS " + LittleEndian(124) + LittleEndian(0) + LittleEndian(height) + LittleEndian(width);
  h.resize(84, '\0');
  h += "DXT1";
  h.resize(128, '\0');
  return h + std::string(static_cast<std::size_t>((width + 3) / 4) * ((height + 3) / 4) * 8, '\0');
}

TEST(ReadTextureHeader, TypesSizesAndCutFiles) {
  const std::string dds = Dds(64, 32);
  struct Case {
    const char* name;
    std::string bytes;
    unsigned long long size;
    TextureHeader want;
  };
  const Case cases[] = {
      {"png", PngHead(256, 128), 1000, {"PNG", 256, 128, true}},
      {"png cut in its header", PngHead(256, 128).substr(0, 20), 20, {"PNG", 0, 0, false}},
      {"dds", dds.substr(0, 128), dds.size(), {"DDS", 64, 32, true}},
      {"dds without all its top level", dds.substr(0, 128), dds.size() - 1, {"DDS", 64, 32, false}},
      {"dds cut in its header", dds.substr(0, 100), 100, {"DDS", 0, 0, false}},
      {"neither", "GIF89a and more bytes", 22, {"", 0, 0, false}},
  };
  for (const Case& c : cases) {
    const TextureHeader h = ReadTextureHeader(c.bytes, c.size);
    EXPECT_EQ(h.type, c.want.type) << c.name;
    EXPECT_EQ(h.width, c.want.width) << c.name;
    EXPECT_EQ(h.height, c.want.height) << c.name;
    EXPECT_EQ(h.complete, c.want.complete) << c.name;
  }
}

// After generate, one line on the package's textures, and the closing line says they are in
// place only when all are.
TEST(TextureCheckAfterGenerate, OneLineOnTheTexturesAndTheClosingLine) {
  if (!HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  struct Case {
    const char* name;
    int imageType;  // 0 PNG, 1 DDS
    PlacementMethod method;
    std::vector<std::pair<std::string, std::string>> files;  // name in textures/, bytes
    std::string line;
    std::string done;  // how the closing line goes on after "Done in ...s. "
  };
  const std::string png = PngHead(256, 256);
  const std::string dds = Dds(256, 256);
  const std::string folder = "\"Custom Scenery/Demo/textures\"";
  const Case cases[] = {
      {"all present",
       0,
       PlacementMethod::NewMesh,
       {{"Demo_1_1.png", png}, {"Demo_2_1.png", png}, {"Demo_1_2.png", png}, {"Demo_2_2.png", png}},
       "Textures: all 4 present as PNG of 256 x 256 pixels",
       "All 4 textures are in place in " + folder},
      {"one missing",
       0,
       PlacementMethod::DrapedPoly,
       {{"Demo_1_1.png", png}, {"Demo_1_2.png", png}, {"Demo_2_2.png", png}},
       "Textures: 3 of 4 present as PNG of 256 x 256 pixels; missing: Demo_2_1.png",
       "Place your images in " + folder},
      {"one of the wrong size and one of the wrong type",
       1,
       PlacementMethod::NewMesh,
       {{"Demo_1_1.dds", dds},
        {"Demo_2_1.dds", Dds(128, 256)},
        {"Demo_1_2.dds", png},
        {"Demo_2_2.dds", dds}},
       "Textures: 2 of 4 present as DDS of 256 x 256 pixels; wrong: Demo_2_1.dds (128 x 256), "
       "Demo_1_2.dds (PNG)",
       "Place your images in " + folder},
      {"none",
       1,
       PlacementMethod::DrapedPoly,
       {},
       "Textures: 0 of 4 present as DDS of 256 x 256 pixels; missing: Demo_1_1.dds, "
       "Demo_2_1.dds, Demo_1_2.dds and 1 more",
       "Place your images in " + folder},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ScopedWorkingFolder cwd(dir.path());
    XPlaneFixture x(dir.path() / "X-Plane 11");
    x.AddTile(-89, 33);
    for (const auto& [name, bytes] : c.files) WriteFile(x.Package() / "textures" / name, bytes);
    SceneryJob job = x.Job("-88.8", "-88.4", "33.3", "33.6");
    job.ImageSize = 4;  // 256
    job.ImageType = c.imageType;
    job.Method = c.method;
    RunFlags flags{RunMode::XPlane};
    flags.SceneryPacks = false;
    const std::atomic<bool> cancel{false};
    RecordingReporter report;
    veltrana::Run run(job, x.Paths(), flags, cancel, report);
    ASSERT_EQ(GenerateXPlane(run), RunOutcome::Done) << c.name;
    const std::vector<std::string> texts = report.Texts();
    const auto done = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
      return t.rfind("Done in ", 0) == 0;
    });
    ASSERT_NE(done, texts.end()) << c.name;
    EXPECT_EQ(*(done - 1), c.line) << c.name;
    EXPECT_EQ(done->substr(done->find("s. ") + 3), c.done) << c.name;
  }
}

TEST(DoneMessage, NamesTheTexturesWhenAllAreInPlace) {
  EXPECT_EQ(DoneMessage(5, "KSTF", 4),
            "Done in 0h:0m:5s. All 4 textures are in place in \"Custom Scenery/KSTF/textures\"");
  EXPECT_EQ(DoneMessage(5, "KSTF", 0),
            "Done in 0h:0m:5s. Place your images in \"Custom Scenery/KSTF/textures\"");
}

}  // namespace
}  // namespace veltrana
