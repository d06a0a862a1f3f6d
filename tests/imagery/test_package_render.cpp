#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "dsflib/converter_files.h"
#include "imagery/image_sources.h"
#include "imagery/imagery_fixture.h"
#include "imagery/package_render.h"
#include "model/run.h"
#include "output/terrain_files.h"
#include "planning/prepare_run.h"
#include "support/xplane_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::HasSevenZip;
using testing::ReadFile;
using testing::ReadImage;
using testing::RecordingReporter;
using testing::ScopedWorkingFolder;
using testing::TempDir;
using testing::WriteFile;
using testing::XPlaneFixture;

// Red squares on the photos, placed so that any turn or mirror of an image moves them.
struct Landmark {
  double lon;
  double lat;
};
constexpr Landmark kLandmarks[] = {{-88.72, 33.34}, {-88.46, 33.325}, {-88.55, 33.55}};
constexpr double kLandmarkHalf = 0.006;  // degrees

// A WGS 84 GeoTIFF over `r` at 0.001° per pixel: grey cells of 5 × 5 pixels whose shades follow
// a fixed hash (so that a texture out of place correlates with nothing), and the red landmarks.
void MakePhoto(const fs::path& path, const Rect& r) {
  GDALAllRegister();
  const int w = static_cast<int>(std::lround((r.east - r.west) / 0.001));
  const int h = static_cast<int>(std::lround((r.north - r.south) / 0.001));
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
  const std::size_t n = static_cast<std::size_t>(w) * h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double lon = r.west + (x + 0.5) * 0.001;
      const double lat = r.north - (y + 0.5) * 0.001;
      std::uint32_t hash = static_cast<std::uint32_t>(x / 5) * 73856093u ^
                           static_cast<std::uint32_t>(y / 5) * 19349663u;
      hash = (hash ^ (hash >> 13)) * 0x5bd1e995u;
      auto v = static_cast<unsigned char>(40 + (hash >> 8) % 170);
      unsigned char rgb[3] = {v, v, v};
      for (const Landmark& m : kLandmarks) {
        if (std::fabs(lon - m.lon) < kLandmarkHalf && std::fabs(lat - m.lat) < kLandmarkHalf) {
          rgb[0] = 255;
          rgb[1] = 0;
          rgb[2] = 0;
        }
      }
      const std::size_t k = static_cast<std::size_t>(y) * w + x;
      for (int c = 0; c < 3; ++c) pixels[static_cast<std::size_t>(c) * n + k] = rgb[c];
    }
  }
  GDALDriver* tiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDatasetUniquePtr ds(tiff->Create(path.string().c_str(), w, h, 3, GDT_Byte, nullptr));
  if (ds->RasterIO(GF_Write, 0, 0, w, h, pixels.data(), w, h, GDT_Byte, 3, nullptr, 0, 0, 0,
                   nullptr) != CE_None) {
    return;  // no photo: the test that needs it fails
  }
  double geo[6] = {r.west, 0.001, 0, r.north, 0, -0.001};
  ds->SetGeoTransform(geo);
  const OGRSpatialReference srs = testing::EpsgSrs(4326);
  ds->SetSpatialRef(&srs);
}

// The centre of the red pixels within `radius` pixels of (x, y).
bool RedCentre(const ReadImage& image, double x, double y, int radius, double& cx, double& cy) {
  double sx = 0, sy = 0, count = 0;
  for (int j = static_cast<int>(y) - radius; j <= static_cast<int>(y) + radius; ++j) {
    for (int i = static_cast<int>(x) - radius; i <= static_cast<int>(x) + radius; ++i) {
      if (i < 0 || j < 0 || i >= image.width || j >= image.height) continue;
      const unsigned char* p = image.At(i, j);
      if (p[0] > 180 && p[1] < 90 && p[2] < 90) sx += i + 0.5, sy += j + 0.5, ++count;
    }
  }
  if (count < 4) return false;
  cx = sx / count;
  cy = sy / count;
  return true;
}

// A job over part of the synthetic tile +33-089 with photos around it, run through the
// command line as a user would: images, generate, render.
class PackageRenderTest : public ::testing::Test {
 protected:
  PackageRenderTest() : cwd_(dir_.path()) {
    x_.AddTile(-89, 33);
    MakePhoto(dir_.path() / "photo.tif", {-88.85, -88.35, 33.25, 33.65});
    job_.ImageSize = 4;  // 256
  }
  int Cli(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return RunCli(args, out_, err_);
  }
  std::string Job() {
    WriteInputFile((dir_.path() / "job.txt").string(), job_, x_.Paths());
    return (dir_.path() / "job.txt").string();
  }
  // images and generate; false (with the output) when either fails.
  ::testing::AssertionResult MakePackage() {
    const std::string job = Job();
    if (Cli({"images", job, Photo()}) != 0) {
      return ::testing::AssertionFailure() << out_.str() << err_.str();
    }
    if (Cli({"--no-scenery-packs", "generate", job}) != 0) {
      return ::testing::AssertionFailure() << out_.str() << err_.str();
    }
    return ::testing::AssertionSuccess();
  }
  std::string Photo() const { return (dir_.path() / "photo.tif").string(); }
  std::string Out() const { return (dir_.path() / "out.png").string(); }
  std::vector<std::string> OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  veltrana::Run& Prepared() {
    ToolPaths paths = x_.Paths();
    run_ =
        std::make_unique<veltrana::Run>(job_, paths, RunFlags{RunMode::XPlane}, cancel_, report_);
    PrepareRun(*run_);
    EXPECT_TRUE(run_->JobValid);
    return *run_;
  }

  TempDir dir_;
  ScopedWorkingFolder cwd_;
  XPlaneFixture x_{dir_.path() / "X-Plane 11"};
  SceneryJob job_ = x_.Job("-88.8", "-88.4", "33.3", "33.6");
  std::ostringstream out_;
  std::ostringstream err_;
  std::atomic<bool> cancel_{false};
  RecordingReporter report_;
  std::unique_ptr<veltrana::Run> run_;
};

TEST(RenderFrame, SquarePixelsOnTheGroundAroundTheAreaWithItsMargin) {
  const Rect area{-88.8, -88.4, 33.3, 33.6};
  const RenderFrame f = MakeRenderFrame(area, 1000);
  const double shrink = std::cos(33.45 * M_PI / 180);
  EXPECT_EQ(f.width, 1000);  // the area is wider on the ground than tall
  EXPECT_NEAR(f.pixelLon * shrink, f.pixelLat, 1e-15);
  EXPECT_NEAR(f.height, std::ceil((0.3 + 2 * kRenderMargin * 0.4 * shrink) / f.pixelLat), 1);
  const Rect b = f.Bounds();
  EXPECT_NEAR((b.west + b.east) / 2, -88.6, 1e-12);
  EXPECT_NEAR((b.south + b.north) / 2, 33.45, 1e-12);
  EXPECT_NEAR(area.west - b.west, b.east - area.east, 1e-12);
  EXPECT_GT(area.west - b.west, 0.02 * 0.4);
  EXPECT_GT(area.south - b.south, 0.0);
  // Taller than wide: the height is the long side.
  EXPECT_EQ(MakeRenderFrame({10, 10.1, 50, 51}, 640).height, 640);
  // The world file: pixel sizes and the top-left pixel's centre.
  EXPECT_EQ(WorldFileText(f), FormatNumber(f.pixelLon, 1, 12) + "\r\n0\r\n0\r\n" +
                                  FormatNumber(-f.pixelLat, 1, 12) + "\r\n" +
                                  FormatNumber(f.west + f.pixelLon / 2, 1, 12) + "\r\n" +
                                  FormatNumber(f.north - f.pixelLat / 2, 1, 12) + "\r\n");
}

// Every image type and method: the landmarks of the photos land where they lie on the ground.
struct PipelineCase {
  const char* name;
  int imageType;  // 0 PNG, 1 DDS
  PlacementMethod method;
};

class PackageRenderPipeline : public PackageRenderTest,
                              public ::testing::WithParamInterface<PipelineCase> {};

TEST_P(PackageRenderPipeline, LandmarksLandAtTheirPlaceAndThePhotoCheckPasses) {
  if (!HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  job_.ImageType = GetParam().imageType;
  job_.Method = GetParam().method;
  ASSERT_TRUE(MakePackage());
  ASSERT_EQ(Cli({"render", Job(), Out(), "--pixels", "600", "--compare", Photo()}), 0)
      << out_.str() << err_.str();
  EXPECT_TRUE(std::regex_match(
      OutLines().back(),
      std::regex(R"(Photo check: the package matches its photos \(lowest agreement )"
                 R"((0\.9[0-9]|1\.00), image [12],[12]\))")))
      << out_.str();
  const ReadImage image = testing::ReadPng(Out());
  const RenderFrame f = MakeRenderFrame({-88.8, -88.4, 33.3, 33.6}, 600);
  ASSERT_EQ(image.width, f.width);
  ASSERT_EQ(image.height, f.height);
  for (const Landmark& m : kLandmarks) {
    double cx = 0, cy = 0;
    ASSERT_TRUE(RedCentre(image, f.X(m.lon), f.Y(m.lat), 20, cx, cy)) << m.lon << " " << m.lat;
    EXPECT_NEAR(cx, f.X(m.lon), 2.0) << m.lon << " " << m.lat;
    EXPECT_NEAR(cy, f.Y(m.lat), 2.0) << m.lon << " " << m.lat;
  }
  // Inside the area only the photos: no magenta, no background, no grey ground.
  for (int j = static_cast<int>(f.Y(33.6)) + 2; j < f.Y(33.3) - 2; j += 7) {
    for (int i = static_cast<int>(f.X(-88.8)) + 2; i < f.X(-88.4) - 2; i += 7) {
      const unsigned char* p = image.At(i, j);
      ASSERT_FALSE(p[0] == 255 && p[1] == 0 && p[2] == 255) << i << "," << j;
      ASSERT_FALSE(p[0] == kBackground[0] && p[1] == kBackground[1] && p[2] == kBackground[2])
          << i << "," << j;
    }
  }
  // The world file places the picture.
  EXPECT_EQ(ReadFile(dir_.path() / "out.pgw"), WorldFileText(f));
}

INSTANTIATE_TEST_SUITE_P(
    TypesAndMethods, PackageRenderPipeline,
    ::testing::Values(PipelineCase{"PngNewMesh", 0, PlacementMethod::NewMesh},
                      PipelineCase{"DdsNewMesh", 1, PlacementMethod::NewMesh},
                      PipelineCase{"PngDraped", 0, PlacementMethod::DrapedPoly},
                      PipelineCase{"DdsDraped", 1, PlacementMethod::DrapedPoly}),
    [](const ::testing::TestParamInfo<PipelineCase>& p) { return p.param.name; });

// Turning RGBA rows of a PNG texture upside down, as a faulty writer would.
void FlipPng(const fs::path& path) {
  const ReadImage in = testing::ReadPng(path);
  RgbaImage out;
  out.width = in.width;
  out.height = in.height;
  for (int y = in.height - 1; y >= 0; --y) {
    out.pixels.insert(out.pixels.end(), in.At(0, y), in.At(0, y) + 4 * in.width);
  }
  const GdalSession gdal;
  WritePng(out, path.string());
}

TEST_F(PackageRenderTest, PhotoCheckNamesTexturesTurnedSwappedOrMissing) {
  if (!HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  job_ = x_.Job("-88.8", "-88.4", "33.3", "33.6", 3, 2);
  job_.ImageSize = 4;
  ASSERT_TRUE(MakePackage());
  ASSERT_EQ(Cli({"render", Job(), Out(), "--pixels", "600", "--compare", Photo()}), 0)
      << out_.str();

  const fs::path textures = x_.Package() / "textures";
  FlipPng(textures / "Demo_1_1.png");
  fs::rename(textures / "Demo_2_1.png", textures / "swap.png");
  fs::rename(textures / "Demo_3_1.png", textures / "Demo_2_1.png");
  fs::rename(textures / "swap.png", textures / "Demo_3_1.png");
  fs::remove(textures / "Demo_2_2.png");
  EXPECT_EQ(Cli({"render", Job(), Out(), "--pixels", "600", "--compare", Photo()}),
            kExitFinishedWithErrors);
  const std::vector<std::string> lines = OutLines();
  const std::string missing = "Texture missing: " + (textures / "Demo_2_2.png").string() +
                              " (named by " + (x_.Package() / "terrain/Demo_2_2.ter").string() +
                              "), drawn in magenta";
  EXPECT_NE(std::find(lines.begin(), lines.end(), missing), lines.end()) << out_.str();
  for (const char* good : {R"(Image 1,2 \(Demo_1_2\.png\): agreement (0\.9[0-9]|1\.00))",
                           R"(Image 3,2 \(Demo_3_2\.png\): agreement (0\.9[0-9]|1\.00))"}) {
    EXPECT_TRUE(std::regex_search(out_.str(), std::regex(good))) << good << "\n" << out_.str();
  }
  const std::string last = lines.back();
  EXPECT_EQ(last.rfind("Photo check: 4 images do not match their photos: 1,1 (", 0), 0u) << last;
  std::size_t at = 0;
  for (const char* label : {" 1,1 (", ", 2,1 (", ", 3,1 (", ", 2,2 ("}) {
    const std::size_t next = last.find(label, at);
    EXPECT_NE(next, std::string::npos) << label << " in " << last;
    at = next == std::string::npos ? at : next;
  }
}

TEST_F(PackageRenderTest, AHoleInTheMeshShowsAsNoGround) {
  // The package's DSF: 10 × 10 cells of two kinds of other terrain over the tile, one missing.
  std::string text =
      "I\n800\nDSF2TEXT\n\nPROPERTY sim/west -89\nPROPERTY sim/east -88\nPROPERTY sim/north 34\n"
      "PROPERTY sim/south 33\nPROPERTY sim/creation_agent Veltrana\n"
      "TERRAIN_DEF lib/g10/terrain10/grass.ter\nTERRAIN_DEF lib/g10/terrain10/forest.ter\n";
  const auto n = [](double v) { return FormatNumber(v, 1, 9); };
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (c == 2 && r == 5) continue;  // -88.8..-88.7, 33.5..33.6
      const double w = -89 + c * 0.1, e = w + 0.1, s = 33 + r * 0.1, no = s + 0.1;
      text += "BEGIN_PATCH " + std::to_string((c + r) % 2) + " 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\n";
      for (const auto& [x, y] : std::vector<std::pair<double, double>>{
               {w, s}, {w, no}, {e, no}, {w, s}, {e, no}, {e, s}}) {
        text += "PATCH_VERTEX " + n(x) + " " + n(y) + " 100 0 0\n";
      }
      text += "END_PRIMITIVE\nEND_PATCH\n";
    }
  }
  text += "# Result code: 0\n";
  WriteFile(x_.Package() / "Earth nav data/+30-090/+33-089.dsf",
            dsflib::TextToDsfBytes(text, (dir_.path() / "hole.txt").string()));
  job_.LonWest = "-88.9";
  job_.LonEast = "-88.5";
  veltrana::Run& run = Prepared();
  const PackagePicture picture = RenderPackage(run, 400, 1);
  const RenderFrame& f = picture.frame;
  auto at = [&](double lon, double lat) {
    const int i = static_cast<int>(f.X(lon)), j = static_cast<int>(f.Y(lat));
    return &picture.image.pixels[(static_cast<std::size_t>(j) * f.width + i) * 4];
  };
  const unsigned char* hole = at(-88.75, 33.55);
  EXPECT_EQ(std::vector<int>(hole, hole + 3),
            (std::vector<int>{kBackground[0], kBackground[1], kBackground[2]}));
  // Around it the ground in the grey of each kind of terrain.
  const unsigned char* grass = at(-88.75, 33.45);   // cell (2, 4)
  const unsigned char* grass2 = at(-88.65, 33.55);  // cell (3, 5)
  const unsigned char* forest = at(-88.85, 33.45);  // cell (1, 4)
  EXPECT_EQ(grass[0], GroundShade("lib/g10/terrain10/grass.ter"));
  EXPECT_EQ(grass2[0], GroundShade("lib/g10/terrain10/grass.ter"));
  EXPECT_EQ(forest[0], GroundShade("lib/g10/terrain10/forest.ter"));
  EXPECT_NE(GroundShade("lib/g10/terrain10/grass.ter"),
            GroundShade("lib/g10/terrain10/forest.ter"));
  EXPECT_EQ(grass[0], grass[1]);
  EXPECT_EQ(grass[1], grass[2]);
  // Nothing else is missing: the background shows only in the hole (a 0.1° square).
  std::size_t background = 0;
  for (std::size_t k = 0; k < picture.image.pixels.size(); k += 4) {
    background += picture.image.pixels[k] == kBackground[0] &&
                  picture.image.pixels[k + 1] == kBackground[1] &&
                  picture.image.pixels[k + 2] == kBackground[2];
  }
  const double holePixels = (0.1 / f.pixelLon) * (0.1 / f.pixelLat);
  EXPECT_NEAR(static_cast<double>(background), holePixels, 2 * (0.2 / f.pixelLat + 2));
  ASSERT_EQ(picture.lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      picture.lines[0],
      std::regex(R"(\+33-089: 0 triangles of the package's terrain and [1-9][0-9]* of other )"
                 R"(terrain drawn)")))
      << picture.lines[0];
}

TEST_F(PackageRenderTest, ThePictureIsTheSameForAnyNumberOfWorkers) {
  if (!HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  job_.ImageType = 1;
  ASSERT_TRUE(MakePackage());
  veltrana::Run& run = Prepared();
  const PackagePicture one = RenderPackage(run, 500, 1);
  EXPECT_TRUE(one.missingTextures.empty());
  for (int workers : {3, 8}) {
    const PackagePicture many = RenderPackage(run, 500, workers);
    EXPECT_EQ(many.image.pixels, one.image.pixels) << workers;
    EXPECT_EQ(many.own, one.own) << workers;
    EXPECT_EQ(many.lines, one.lines) << workers;
  }
  // And the PNG the same bytes each time.
  EXPECT_EQ(EncodePng(one.image), EncodePng(RenderPackage(run, 500, 8).image));
}

TEST(PhotoCheckLines, PassFailAndSkipTexts) {
  std::vector<ImageAgreement> images = {
      {"1,1", "A_1_1.png", false, "", 0.991},
      {"2,1", "A_2_1.png", false, "", 0.972},
      {"1,2", "A_1_2.png", true, "the photos cover 10 % of it", 0.0},
  };
  PhotoCheckReport report = PhotoCheckLines(images);
  EXPECT_TRUE(report.passed);
  EXPECT_EQ(report.lines,
            (std::vector<std::string>{
                "Image 1,1 (A_1_1.png): agreement 0.99", "Image 2,1 (A_2_1.png): agreement 0.97",
                "Image 1,2 (A_1_2.png): skipped, the photos cover 10 % of it",
                "Photo check: the package matches its photos (lowest agreement 0.97, image 2,1)"}));
  images[1].agreement = 0.12;
  report = PhotoCheckLines(images);
  EXPECT_FALSE(report.passed);
  EXPECT_EQ(report.lines.back(), "Photo check: 1 image does not match its photos: 2,1 (0.12)");
  images[0].agreement = -0.3;
  EXPECT_EQ(PhotoCheckLines(images).lines.back(),
            "Photo check: 2 images do not match their photos: 1,1 (-0.30), 2,1 (0.12)");
}

}  // namespace
}  // namespace veltrana
