// The image import end to end, through veltrana-cli's `images` command: textures lie exactly
// where the grid's bounds say, the area and counts are chosen from the sources, the job is
// written back, bad input writes nothing, and an import that fails leaves the earlier textures.
#include <gtest/gtest.h>
#include <squish.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "base/geo_math.h"
#include "base/number_text.h"
#include "cli_app.h"
#include "imagery/imagery_fixture.h"
#include "job/input_file.h"
#include "output/package_manifest.h"
#include "platform/file_lock.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScopedWorkingFolder;
using testing::TempDir;

// About 11 km a side around 87.5° W, 33.6° N, in WGS 84 and in UTM zone 16 N.
const Rect kWgs84Source{-87.54, -87.43, 33.52, 33.61};
const Rect kEncode{-87.56, -87.41, 33.50, 33.63};
const Rect kInner{-87.52, -87.45, 33.54, 33.59};

class ImportTest : public ::testing::Test {
 protected:
  ImportTest() : cwd_(dir_.path()) {
    fs::create_directories(xplane() / "Custom Scenery");
    job_.Scenery = "Photo";
    job_.ImageSize = 6;  // 64
    job_.ImageType = 0;  // PNG
    job_.XImageStart = "3";
    paths_ = {xplane().string(), VELTRANA_STANDIN_DSFTOOL, VELTRANA_STANDIN_DSFTOOL};
  }
  fs::path xplane() const { return dir_.path() / "X-Plane"; }
  fs::path textures() const { return xplane() / "Custom Scenery" / "Photo" / "textures"; }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  void SetArea(const Rect& r) {
    job_.LonWest = FormatNumber(r.west, 1, 9);
    job_.LonEast = FormatNumber(r.east, 1, 9);
    job_.LatSouth = FormatNumber(r.south, 1, 9);
    job_.LatNorth = FormatNumber(r.north, 1, 9);
  }
  int Images(std::vector<std::string> args) {
    WriteInputFile(Path("job.txt"), job_, paths_);
    args.insert(args.begin(), "images");
    out_.str("");
    err_.str("");
    return RunCli(args, out_, err_);
  }
  SceneryJob WrittenJob() {
    SceneryJob job;
    ToolPaths paths;
    testing::RecordingReporter quiet;
    ReadInputFile(Path("job.txt"), job, paths, quiet);
    return job;
  }

  TempDir dir_;
  ScopedWorkingFolder cwd_;
  SceneryJob job_;
  ToolPaths paths_;
  std::ostringstream out_;
  std::ostringstream err_;
};

// A WGS 84 source of w × h pixels over kWgs84Source, encoding kEncode.
testing::SourceRecipe Wgs84Source(int w, int h) {
  testing::SourceRecipe recipe = testing::Wgs84Recipe(kWgs84Source, w, h);
  recipe.encode = kEncode;
  return recipe;
}

// A UTM source of 260 × 200 pixels of 50 m whose lon/lat outline holds kInner.
testing::SourceRecipe UtmSource() {
  return testing::UtmRecipe(447000, 3720500, 50, 260, 200, kEncode);
}

// Every 4th pixel of every texture of a 2 × 2 grid decodes to its own pixel centre within one
// source pixel (and half a level of the encoding).
void ExpectPositions(const fs::path& folder, const SceneryJob& job, double sourceMetres) {
  const ImageGrid g = ComputeImageGrid(CoordinatesBasis::EntireArea, job.ImageryLatitude,
                                       kInner.west, kInner.east, kInner.south, kInner.north, 2, 2);
  const DegreeLengths m = DegreeLengthsAt(33.56);
  const double lonTolerance = sourceMetres / m.lon + (kEncode.east - kEncode.west) / 510;
  const double latTolerance = sourceMetres / m.lat + (kEncode.north - kEncode.south) / 510;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      const Rect b = ImageBounds(g, c, r);
      const std::string name = "Photo_" + std::to_string(c + 3) + "_" + std::to_string(r + 1);
      const testing::ReadImage image = testing::ReadPng(folder / (name + ".png"));
      ASSERT_EQ(image.width, 64) << name;
      for (int y = 0; y < 64; y += 4) {
        for (int x = 0; x < 64; x += 4) {
          const unsigned char* p = image.At(x, y);
          const double lon = b.west + (x + 0.5) * (b.east - b.west) / 64;
          const double lat = b.north - (y + 0.5) * (b.north - b.south) / 64;
          EXPECT_NEAR(kEncode.west + p[0] / 255.0 * (kEncode.east - kEncode.west), lon,
                      lonTolerance)
              << name << " x " << x << " y " << y;
          EXPECT_NEAR(kEncode.south + p[1] / 255.0 * (kEncode.north - kEncode.south), lat,
                      latTolerance)
              << name << " x " << x << " y " << y;
          EXPECT_EQ(p[3], 255);
        }
      }
    }
  }
}

struct PositionCase {
  const char* name;
  bool utm;
  bool worldFile;
  LatitudeSpacing spacing;
};

class ImportPositions : public ImportTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(ImportPositions, TexturesLieOverTheirImageBounds) {
  const PositionCase& k = GetParam();
  const testing::SourceRecipe recipe = k.utm ? UtmSource() : Wgs84Source(200, 180);
  const std::string source = Path(k.worldFile ? "ortho.png" : "ortho.tif");
  testing::MakeSource(source, recipe, k.worldFile);
  job_.ImageryLatitude = k.spacing;
  job_.LonImages = "2";
  job_.LatImages = "2";
  SetArea(kInner);
  ASSERT_EQ(Images({Path("job.txt"), source}), kExitDone) << err_.str() << out_.str();
  ExpectPositions(textures(), job_, k.utm ? 50.0 : 0.11 / 200 * DegreeLengthsAt(33.56).lon);
  EXPECT_EQ(testing::Listing(textures()).size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ImportPositions,
    ::testing::Values(PositionCase{"Wgs84Linear", false, false, LatitudeSpacing::Linear},
                      PositionCase{"Wgs84Mercator", false, false, LatitudeSpacing::Mercator},
                      PositionCase{"UtmLinear", true, false, LatitudeSpacing::Linear},
                      PositionCase{"UtmWorldFileMercator", true, true, LatitudeSpacing::Mercator}),
    [](const auto& param) { return std::string(param.param.name); });

// The DDS of a texture, its header read back and its top level decoded.
struct Dds {
  std::string fourCc;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t levels = 0;
  std::size_t size = 0;
  std::vector<unsigned char> top;  // RGBA as stored: rows from the file's first
};

std::uint32_t Word(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
  return v;
}

Dds ReadDds(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  Dds d;
  EXPECT_EQ(bytes.substr(0, 4), "DDS ");
  EXPECT_EQ(Word(bytes, 4), 124u);
  d.height = Word(bytes, 12);
  d.width = Word(bytes, 16);
  d.levels = Word(bytes, 28);
  d.fourCc = bytes.substr(84, 4);
  d.size = bytes.size();
  d.top.resize(std::size_t{d.width} * d.height * 4);
  const int flags = d.fourCc == "DXT1" ? squish::kDxt1 : squish::kDxt5;
  squish::DecompressImage(d.top.data(), static_cast<int>(d.width), static_cast<int>(d.height),
                          bytes.data() + 128, flags);
  return d;
}

// The bytes of a full DXT mipmap chain from side × side down to 1 × 1.
std::size_t ChainBytes(int side, int blockBytes) {
  std::size_t total = 0;
  for (; side >= 1; side /= 2) total += std::size_t((side + 3) / 4) * ((side + 3) / 4) * blockBytes;
  return total;
}

struct RowOrderCase {
  const char* name;
  PlacementMethod method;
};

class DdsRowOrder : public ImportTest, public ::testing::WithParamInterface<RowOrderCase> {};

// The mean difference of channels `first` to `last` (red 0, green 1, blue 2) between row `y` of
// the decoded DDS and row `pngRow` of the PNG, over the pixels that are opaque in both; -1 when
// there are none.
double RowDifference(const Dds& dds, int y, const testing::ReadImage& png, int pngRow,
                     int first = 0, int last = 2) {
  double sum = 0;
  int count = 0;
  for (int x = 0; x < png.width; ++x) {
    const unsigned char* d = &dds.top[(std::size_t(y) * dds.width + x) * 4];
    const unsigned char* p = png.At(x, pngRow);
    if (d[3] != 255 || p[3] != 255) continue;
    for (int c = first; c <= last; ++c) sum += std::abs(int(d[c]) - int(p[c]));
    count += last - first + 1;
  }
  return count == 0 ? -1 : sum / count;
}

// The DDS textures, decoded in the DDS format's own row order, match the PNG textures made from
// the same sources row by row (north first), day and night, whatever the method; textures without
// partly transparent pixels are DXT1, the others DXT5.
TEST_P(DdsRowOrder, DdsRowsMatchThePngOfTheSameSourceNorthFirst) {
  testing::SourceRecipe recipe = Wgs84Source(200, 180);
  recipe.transparentRows = 30;  // the northern sixth is half transparent
  recipe.rowAlpha = 128;
  testing::MakeSource(Path("ortho.tif"), recipe);
  testing::SourceRecipe night = Wgs84Source(150, 120);
  night.encode = Rect{-87.6, -87.4, 33.45, 33.7};
  testing::MakeSource(Path("night.tif"), night);
  job_.Method = GetParam().method;
  job_.LonImages = "1";
  job_.LatImages = "2";
  const std::vector<std::string> args = {"--bounds", Path("job.txt"), Path("ortho.tif"), "--lit",
                                         Path("night.tif")};
  job_.ImageType = 0;  // PNG
  ASSERT_EQ(Images(args), kExitDone) << err_.str() << out_.str();
  job_.ImageType = 1;  // DDS
  ASSERT_EQ(Images(args), kExitDone) << err_.str() << out_.str();

  const struct {
    const char* name;
    const char* fourCc;
  } textures[] = {{"Photo_3_1", "DXT1"},
                  {"Photo_3_2", "DXT5"},
                  {"LIT_Photo_3_1", "DXT1"},
                  {"LIT_Photo_3_2", "DXT1"}};
  for (const auto& t : textures) {
    SCOPED_TRACE(t.name);
    const Dds dds = ReadDds(this->textures() / (std::string(t.name) + ".dds"));
    const testing::ReadImage png =
        testing::ReadPng(this->textures() / (std::string(t.name) + ".png"));
    ASSERT_EQ(png.width, 64);
    ASSERT_EQ(dds.width, 64u);
    ASSERT_EQ(dds.height, 64u);
    EXPECT_EQ(dds.fourCc, t.fourCc);
    EXPECT_EQ(dds.levels, 7u);
    EXPECT_EQ(dds.size, 128 + ChainBytes(64, dds.fourCc == "DXT1" ? 8 : 16));
    double same = 0;
    double turned = 0;
    int rows = 0;
    for (int y = 0; y < 64; ++y) {
      const double f = RowDifference(dds, y, png, 63 - y, 1, 1);
      if (f < 0) continue;
      EXPECT_LT(RowDifference(dds, y, png, y), 6.0) << "row " << y;
      same += RowDifference(dds, y, png, y, 1, 1);
      turned += f;
      ++rows;
    }
    ASSERT_GT(rows, 15);
    // Green grows from south to north in the sources, so rows stored the other way round would
    // differ by far more than the compression does.
    EXPECT_GT(turned / rows, 3 * (same / rows) + 5);
    // Alpha: north first as well, the transparent rows at the top.
    for (int y : {0, 63}) {
      EXPECT_NEAR(dds.top[std::size_t(y) * 64 * 4 + 3], png.At(0, y)[3], 40) << "row " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, DdsRowOrder,
                         ::testing::Values(RowOrderCase{"NewMesh", PlacementMethod::NewMesh},
                                           RowOrderCase{"DrapedPoly", PlacementMethod::DrapedPoly}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ImportTest, AnEmptyAreaAndCountsComeFromTheSourcesAndTheJobIsWrittenBack) {
  testing::SourceRecipe recipe = Wgs84Source(200, 180);
  recipe.transparentRows = 20;
  testing::MakeSource(Path("ortho.tif"), recipe);
  job_.CoordsType = CoordinatesBasis::SouthWesternImage;  // nothing to convert: the area is empty
  ASSERT_EQ(Images({Path("job.txt"), Path("ortho.tif")}), kExitDone) << err_.str();
  const SceneryJob written = WrittenJob();
  const double pixel = (kWgs84Source.north - kWgs84Source.south) / 180;
  EXPECT_EQ(written.LonWest, FormatNumber(kWgs84Source.west, 1, 9));
  EXPECT_EQ(written.LonEast, FormatNumber(kWgs84Source.east, 1, 9));
  EXPECT_EQ(written.LatSouth, FormatNumber(kWgs84Source.south, 1, 9));
  EXPECT_EQ(written.LatNorth, FormatNumber(kWgs84Source.north - 20 * pixel, 1, 9));
  EXPECT_EQ(written.CoordsType, CoordinatesBasis::EntireArea);
  // 200 pixels across and 160 up (pixels 1.2 times taller than wide) over images of 64 pixels.
  EXPECT_EQ(written.LonImages, "3");
  EXPECT_EQ(written.LatImages, "3");
  EXPECT_NE(out_.str().find("Image counts: 3 x 3 images of 64 pixels"), std::string::npos)
      << out_.str();
  EXPECT_EQ(testing::Listing(textures()).size(), 9u);
  for (const std::string& name : testing::Listing(textures())) {
    const testing::ReadImage image = testing::ReadPng(textures() / name);
    EXPECT_EQ(image.At(0, 0)[3], 255) << name;
    EXPECT_EQ(image.At(63, 63)[3], 255) << name;
  }
}

TEST_F(ImportTest, NightSourcesBecomeLitTexturesAndSingleImageModeWritesOneImage) {
  testing::MakeSource(Path("day.tif"), UtmSource());
  testing::MakeSource(Path("night.tif"), UtmSource());
  SetArea(kInner);
  job_.LonImages = "2";
  job_.LatImages = "1";
  ASSERT_EQ(Images({Path("job.txt"), Path("day.tif"), "--lit", Path("night.tif")}), kExitDone)
      << err_.str();
  EXPECT_EQ(testing::Listing(textures()),
            (std::vector<std::string>{"LIT_Photo_3_1.png", "LIT_Photo_4_1.png", "Photo_3_1.png",
                                      "Photo_4_1.png"}));
  EXPECT_TRUE(WrittenJob().LITtextures);

  fs::remove_all(textures());
  job_.ImageSize = 2;  // 1024 pixels over about 140 source pixels: a warning
  std::vector<std::string> args{"--sid", "images", Path("job.txt"), Path("day.tif")};
  WriteInputFile(Path("job.txt"), job_, paths_);
  ASSERT_EQ(RunCli(args, out_, err_), kExitDone) << err_.str();
  EXPECT_EQ(testing::Listing(textures()), (std::vector<std::string>{"sid.png"}));
  EXPECT_EQ(testing::ReadPng(textures() / "sid.png").width, 1024);
  EXPECT_NE(out_.str().find("Warning: the textures' pixels"), std::string::npos);
}

struct BadCase {
  const char* name;
  int status;
  const char* message;
};

class ImportBadInput : public ImportTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(ImportBadInput, GivesOneMessageAndWritesNothing) {
  const BadCase& k = GetParam();
  const std::string name = k.name;
  testing::MakeSource(Path("ortho.tif"), UtmSource());
  testing::MakeSource(Path("small.tif"),
                      testing::Wgs84Recipe({-87.50, -87.48, 33.55, 33.57}, 20, 20));
  SetArea(kInner);
  job_.LonImages = "2";
  job_.LatImages = "2";
  std::vector<std::string> args{Path("job.txt"), Path("ortho.tif")};
  if (name == "Missing") args[1] = Path("missing.tif");
  if (name == "NoGeoreferencing") {
    testing::MakeSource(Path("plain.png"), UtmSource(), true);
    fs::remove(Path("plain.pgw"));
    fs::remove(Path("plain.prj"));
    args[1] = Path("plain.png");
  }
  if (name == "NoOverlap") SetArea({10.0, 10.1, 50.0, 50.1});
  if (name == "AreaPartlyUncovered") SetArea({-87.60, -87.45, 33.54, 33.59});
  if (name == "NightPartlyUncovered") args.insert(args.end(), {"--lit", Path("small.tif")});
  if (name == "InvalidJob") job_.Scenery = "";
  if (name == "CountNotWhole") job_.LonImages = "2.5";
  if (name == "TypedAreaBeyondThePole") SetArea({-87.52, -87.45, 33.54, 95.0});
  if (name == "TypedAreaBeyond180") SetArea({179.9, 180.5, 33.54, 33.59});
  if (name == "SourceBeyondThePole") {
    // A geographic source may claim latitudes past the pole; its area is taken from it.
    testing::MakeSource(Path("polar.tif"), testing::Wgs84Recipe({10.0, 10.2, 89.5, 95.0}, 20, 110));
    args[1] = Path("polar.tif");
    job_.LonWest = job_.LonEast = job_.LatSouth = job_.LatNorth = "";
  }
  WriteInputFile(Path("job.txt"), job_, paths_);
  const std::string before = ReadFile(Path("job.txt"));
  ASSERT_EQ(Images(args), k.status) << out_.str() << err_.str();
  EXPECT_NE((err_.str() + out_.str()).find(k.message), std::string::npos) << err_.str();
  EXPECT_EQ(testing::Listing(xplane() / "Custom Scenery"), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(Path("job.txt")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportBadInput,
    ::testing::Values(BadCase{"Missing", 1, "missing.tif\" does not exist"},
                      BadCase{"NoGeoreferencing", 1, "plain.png\" has no georeferencing"},
                      BadCase{"NoOverlap", 1, "No image source overlaps the area"},
                      BadCase{"AreaPartlyUncovered", 1, "would leave images partly empty"},
                      BadCase{"NightPartlyUncovered", 1, "would leave images partly empty"},
                      BadCase{"InvalidJob", 2, "One or more of the fields is empty"},
                      BadCase{"CountNotWhole", 2, "fields is not a whole number"},
                      BadCase{"TypedAreaBeyondThePole", 2,
                              "north 95.000000000) reaches beyond the globe"},
                      BadCase{"TypedAreaBeyond180", 2,
                              "east 180.500000000, south 33.540000000, north 33.590000000) "
                              "reaches beyond the globe"},
                      BadCase{"SourceBeyondThePole", 2,
                              "The area was taken from the image sources, which reach beyond "
                              "the globe"}),
    [](const auto& param) { return std::string(param.param.name); });

// A 2 × 2 import over kInner from two sources, the southern and the northern half, each encoding
// `encode`; its textures' rows meet where the sources do, so only the northern textures read the
// northern source.
class ImportOverEarlierTextures : public ImportTest {
 protected:
  void MakeHalves(const Rect& encode) {
    testing::SourceRecipe south = testing::Wgs84Recipe({-87.54, -87.43, 33.52, 33.565}, 110, 45);
    testing::SourceRecipe north = testing::Wgs84Recipe({-87.54, -87.43, 33.565, 33.61}, 110, 45);
    south.encode = north.encode = encode;
    testing::MakeSource(Path("south.tif"), south);
    testing::MakeSource(Path("north.tif"), north);
  }
  void SetUp() override {
    SetArea(kInner);
    job_.LonImages = "2";
    job_.LatImages = "2";
    MakeHalves(kEncode);
    ASSERT_EQ(Images({Path("job.txt"), Path("south.tif"), Path("north.tif")}), kExitDone)
        << err_.str();
    earlier_ = testing::FilesUnder(package());
    ASSERT_EQ(earlier_.size(), 4u);
    jobBytes_ = ReadFile(Path("job.txt"));
    // The next sources differ, so that a texture made from them would differ as well.
    MakeHalves({-87.58, -87.40, 33.48, 33.66});
  }
  fs::path package() const { return xplane() / "Custom Scenery" / "Photo"; }
  // The earlier import's textures, byte for byte, and nothing else: no staging folder, no lock,
  // no temporary file; the job file as that import wrote it.
  void ExpectEarlierPackage() {
    EXPECT_EQ(testing::FilesUnder(package()), earlier_);
    EXPECT_EQ(testing::Listing(package()), std::vector<std::string>{"textures"});
    EXPECT_EQ(ReadFile(Path("job.txt")), jobBytes_);
  }
  // Runs the import as Images() does, but leaves the job file as the earlier import wrote it.
  int ImportAgain() {
    out_.str("");
    err_.str("");
    return RunCli({"images", Path("job.txt"), Path("south.tif"), Path("north.tif")}, out_, err_);
  }

  std::map<std::string, std::string> earlier_;
  std::string jobBytes_;
};

TEST_F(ImportOverEarlierTextures, ASourceCutShortFailsAndLeavesEveryEarlierTexture) {
  // The northern source loses its second half: its header still reads, its pixels do not.
  const std::string bytes = ReadFile(Path("north.tif"));
  testing::WriteFile(Path("north.tif"), bytes.substr(0, bytes.size() / 2));
  ASSERT_EQ(ImportAgain(), kExitError) << out_.str();
  EXPECT_NE(err_.str().find("north.tif\" cannot be read"), std::string::npos) << err_.str();
  EXPECT_NE(out_.str().find("are left as they were."), std::string::npos) << out_.str();
  EXPECT_EQ(out_.str().find("Textures written"), std::string::npos) << out_.str();
  ExpectEarlierPackage();
}

TEST_F(ImportOverEarlierTextures, ALockedPackageIsRefusedAndKeepsItsTextures) {
  FileLock other;
  std::string holder;
  ASSERT_EQ(other.TryLock((package() / std::string(kPackageLockName)).string(), holder),
            FileLock::Result::Acquired);
  ASSERT_EQ(ImportAgain(), kExitNotRunnable) << err_.str();
  EXPECT_NE(out_.str().find("\" is being written by another run (process "), std::string::npos)
      << out_.str();
  other.Unlock();
  ExpectEarlierPackage();
}

TEST_F(ImportOverEarlierTextures, AStagingFolderThatAKilledImportLeftIsRemoved) {
  testing::WriteFile(package() / std::string(kStagingFolderName) / "textures" / "Photo_3_1.png",
                     "half a texture");
  ASSERT_EQ(ImportAgain(), kExitDone) << err_.str();
  EXPECT_NE(out_.str().find("Removed the staging folder"), std::string::npos) << out_.str();
  EXPECT_EQ(testing::Listing(package()), std::vector<std::string>{"textures"});
  const std::map<std::string, std::string> now = testing::FilesUnder(package());
  ASSERT_EQ(now.size(), 4u);
  for (const auto& [name, bytes] : now) {
    EXPECT_NE(bytes, earlier_[name]) << name;
    EXPECT_EQ(testing::ReadPng(package() / name).width, 64) << name;
  }
}

TEST_F(ImportTest, TheCommandNeedsAJobAndASource) {
  EXPECT_EQ(Images({Path("job.txt")}), kExitError);
  EXPECT_NE(err_.str().find("at least one image source"), std::string::npos);
}

}  // namespace
}  // namespace veltrana
