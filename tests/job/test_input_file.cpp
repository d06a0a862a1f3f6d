#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/errors.h"
#include "job/input_file.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

using testing::ReadFile;
using testing::RecordingReporter;
using testing::TempDir;
using testing::WriteFile;

ToolPaths SomePaths() {
  return {"/xp/X-Plane 11", "/tools/DSFTool", "/tools/7za"};
}

// A job whose every field differs from both the window's initial job and the reader's defaults.
SceneryJob UnusualJob() {
  SceneryJob job;
  job.Scenery = "KSTF";
  job.LonImages = "4";
  job.LatImages = "3";
  job.XImageStart = "7";
  job.YImageStart = "9";
  job.LatNorth = "33.9";
  job.LatSouth = "33.1";
  job.LonEast = "-88.4";
  job.LonWest = "-88.6";
  job.NearLOD = "500";
  job.FarLOD = "20000.0";
  job.CoordsType = CoordinatesBasis::EntireArea;
  job.Method = PlacementMethod::DrapedPoly;
  job.Version = XPlaneVersion::V10;
  job.ImageryLatitude = LatitudeSpacing::Mercator;
  job.ImageSize = 5;    // "128"
  job.ImageType = 1;    // "DDS"
  job.LayerGroup = 9;   // "beaches"
  job.LayerOffset = 0;  // "2"
  job.CoverWater = true;
  job.LITtextures = false;
  job.NewBlock = true;
  job.UseOverlays = true;
  return job;
}

// Applies the reading rules to `text` as an input file read into `job` and `paths`.
SceneryJob ReadText(const std::string& text, SceneryJob job = {}) {
  ToolPaths paths;
  ApplyInputText(IniText(text), job, paths);
  return job;
}

class InputFile : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (dir_.path() / name).string(); }
  TempDir dir_;
};

TEST_F(InputFile, WritesThirtyNineLinesEndingInCrLf) {
  const std::string path = PathOf("job.txt");
  WriteInputFile(path, UnusualJob(), SomePaths());
  EXPECT_EQ(ReadFile(path),
            "#### Veltrana Input File - v1.5 ####\r\n"
            "\r\n"
            "[Paths]\r\n"
            "Xplane = /xp/X-Plane 11\r\n"
            "DSFTool = /tools/DSFTool\r\n"
            "7zip = /tools/7za\r\n"
            "\r\n"
            "[Names]\r\n"
            "Scenery = KSTF\r\n"
            "\r\n"
            "[Images]\r\n"
            "LonImages = 4\r\n"
            "LatImages = 3\r\n"
            "XImageStart = 7\r\n"
            "YImageStart = 9\r\n"
            "ImageSize = 128\r\n"
            "ImageType = DDS\r\n"
            "\r\n"
            "[LOD]\r\n"
            "NearLOD = 500\r\n"
            "FarLOD = 20000.0\r\n"
            "\r\n"
            "[InitCoords]\r\n"
            "CoordsType = EA\r\n"
            "LonWest = -88.6\r\n"
            "LonEast = -88.4\r\n"
            "LatSouth = 33.1\r\n"
            "LatNorth = 33.9\r\n"
            "\r\n"
            "[Other]\r\n"
            "Version = 10\r\n"
            "Method = 2\r\n"
            "ImageryLatitude = 2\r\n"
            "LayerGroup = beaches\r\n"
            "LayerOffset = 2\r\n"
            "CoverWater = yes\r\n"
            "LITtextures = no\r\n"
            "NewBlock = yes\r\n"
            "UseOverlays = yes\r\n");
}

TEST_F(InputFile, WritesTheInitialJobsCodesAndEmptyFields) {
  const std::vector<std::string> lines = InputFileLines(SceneryJob{}, ToolPaths{});
  ASSERT_EQ(lines.size(), 39u);
  EXPECT_EQ(lines[3], "Xplane = ");
  EXPECT_EQ(lines[8], "Scenery = ");
  EXPECT_EQ(lines[15], "ImageSize = 1024");
  EXPECT_EQ(lines[16], "ImageType = DDS");
  EXPECT_EQ(lines[19], "NearLOD = 0.0");
  EXPECT_EQ(lines[20], "FarLOD = -1.0");
  EXPECT_EQ(lines[23], "CoordsType = EA");
  EXPECT_EQ(lines[30], "Version = 11");
  EXPECT_EQ(lines[31], "Method = 1");
  EXPECT_EQ(lines[32], "ImageryLatitude = 1");
  EXPECT_EQ(lines[33], "LayerGroup = taxiways");
  EXPECT_EQ(lines[34], "LayerOffset = -1");
  EXPECT_EQ(lines[35], "CoverWater = no");
  EXPECT_EQ(lines[38], "UseOverlays = no");
}

TEST_F(InputFile, ASavedJobReadsBackUnchangedExceptLitOnly) {
  SceneryJob southWestern = UnusualJob();
  southWestern.CoordsType = CoordinatesBasis::SouthWesternImage;
  southWestern.Version = XPlaneVersion::V8;
  southWestern.Method = PlacementMethod::NewMesh;
  southWestern.LITtextures = true;
  southWestern.LITonly = true;
  SceneryJob odd = UnusualJob();
  odd.Scenery = "My \"quoted\" name";
  odd.LonWest = "88,6";
  odd.Version = XPlaneVersion::V9;

  for (const SceneryJob& saved : {SceneryJob{}, UnusualJob(), southWestern, odd}) {
    const std::string path = PathOf("roundtrip.txt");
    WriteInputFile(path, saved, SomePaths());

    for (const bool litOnlyBefore : {false, true}) {
      SceneryJob read = ResetJob(SceneryJob{});
      read.LITonly = litOnlyBefore;
      ToolPaths paths{"/old/xp", "/old/dsftool", "/old/7z"};
      RecordingReporter report;
      ReadInputFile(path, read, paths, report);

      SceneryJob expected = saved;
      expected.LITonly = litOnlyBefore;
      EXPECT_EQ(read, expected) << saved.Scenery;
      EXPECT_EQ(paths, SomePaths());
    }
  }
}

TEST_F(InputFile, ReadingLogsTheNameThenTellsTheStatusLine) {
  const std::string path = PathOf("job.txt");
  WriteInputFile(path, UnusualJob(), SomePaths());
  SceneryJob job;
  ToolPaths paths;
  RecordingReporter report;
  ReadInputFile(path, job, paths, report);
  const std::vector<RecordingReporter::Line> expected = {
      {"Reading input file " + path, false},
      {"Input file read", true},
  };
  EXPECT_EQ(report.lines, expected);
}

TEST_F(InputFile, AnEmptyNameReadsNothing) {
  SceneryJob job = UnusualJob();
  ToolPaths paths = SomePaths();
  RecordingReporter report;
  ReadInputFile("", job, paths, report);
  EXPECT_EQ(job, UnusualJob());
  EXPECT_EQ(paths, SomePaths());
  EXPECT_TRUE(report.lines.empty());
}

TEST_F(InputFile, AMissingFileReadsAsOneWithoutKeysAndSaysSo) {
  SceneryJob job = UnusualJob();
  ToolPaths paths = SomePaths();
  RecordingReporter report;
  const std::string path = PathOf("absent.txt");
  ReadInputFile(path, job, paths, report);
  EXPECT_EQ(job, ReadText("", UnusualJob()));
  EXPECT_EQ(paths, SomePaths());
  const std::vector<RecordingReporter::Line> expected = {
      {"Reading input file " + path, false},
      {"  The input file \"" + path + "\" does not exist; its job is read as empty.", false},
      {"Input file read", true},
  };
  EXPECT_EQ(report.lines, expected);
}

// Entries that are not regular files: reading a device such as /dev/zero would never end, and a
// FIFO would wait for a writer.
class NotARegularFile : public InputFile {
 protected:
  struct Entry {
    std::string path;
    std::string kind;
  };
  std::vector<Entry> Entries() {
    std::filesystem::create_directory(dir_.path() / "folder.txt");
    std::vector<Entry> entries = {{PathOf("folder.txt"), "a folder"}};
#ifndef _WIN32
    entries.push_back({"/dev/null", "a character device"});
    entries.push_back({"/dev/zero", "a character device"});
    const std::string fifo = PathOf("fifo.txt");
    if (::mkfifo(fifo.c_str(), 0600) == 0) entries.push_back({fifo, "a FIFO (named pipe)"});
    EXPECT_EQ(entries.size(), 4u) << "mkfifo failed";
#endif
    return entries;
  }
};

TEST_F(NotARegularFile, IsRefusedAsAnInputFileLeavingTheJobAlone) {
  for (const Entry& entry : Entries()) {
    SCOPED_TRACE(entry.path);
    SceneryJob job = UnusualJob();
    ToolPaths paths = SomePaths();
    RecordingReporter report;
    try {
      ReadInputFile(entry.path, job, paths, report);
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(std::string(e.what()),
                "The input file \"" + entry.path + "\" is not a regular file: it is " + entry.kind);
    }
    EXPECT_EQ(job, UnusualJob());
    EXPECT_EQ(paths, SomePaths());
    const std::vector<RecordingReporter::Line> expected = {
        {"Reading input file " + entry.path, false}};
    EXPECT_EQ(report.lines, expected);
  }
}

TEST_F(NotARegularFile, IsRefusedAsAPathsFileLeavingThePathsAlone) {
  for (const Entry& entry : Entries()) {
    SCOPED_TRACE(entry.path);
    ToolPaths paths = SomePaths();
    try {
      ReadPathsFile(entry.path, paths);
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(std::string(e.what()),
                "The paths file \"" + entry.path + "\" is not a regular file: it is " + entry.kind);
    }
    EXPECT_EQ(paths, SomePaths());
  }
}

#ifndef _WIN32
TEST_F(InputFile, ALinkToARegularFileIsRead) {
  WriteInputFile(PathOf("job.txt"), UnusualJob(), SomePaths());
  std::filesystem::create_symlink(PathOf("job.txt"), PathOf("link.txt"));
  SceneryJob job;
  ToolPaths paths;
  RecordingReporter report;
  ReadInputFile(PathOf("link.txt"), job, paths, report);
  EXPECT_EQ(job, UnusualJob());
  EXPECT_EQ(report.lines.size(), 2u);
}
#endif

TEST(InputFileReading, MissingKeysGiveTheReadersDefaults) {
  SceneryJob start = UnusualJob();
  start.ImageType = 1;
  const SceneryJob job = ReadText("[Names]\n", start);
  EXPECT_EQ(job.Scenery, "");
  EXPECT_EQ(job.LonImages, "");
  EXPECT_EQ(job.LatImages, "");
  EXPECT_EQ(job.XImageStart, "1");
  EXPECT_EQ(job.YImageStart, "1");
  EXPECT_EQ(job.NearLOD, "0.0");
  EXPECT_EQ(job.FarLOD, "-1.0");
  EXPECT_EQ(job.LatNorth, "");
  EXPECT_EQ(job.LatSouth, "");
  EXPECT_EQ(job.LonEast, "");
  EXPECT_EQ(job.LonWest, "");
  // Unlike a new window, which starts with the entire area and X-Plane 11.
  EXPECT_EQ(job.CoordsType, CoordinatesBasis::SouthWesternImage);
  EXPECT_EQ(job.Version, XPlaneVersion::V8);
  EXPECT_EQ(job.Method, PlacementMethod::NewMesh);
  EXPECT_EQ(job.ImageryLatitude, LatitudeSpacing::Linear);
  EXPECT_EQ(LayerGroupText(job), "taxiways");
  EXPECT_EQ(LayerOffsetText(job), "-1");
  EXPECT_EQ(ImageSizeText(job), "1024");
  EXPECT_EQ(ImageTypeText(job), "PNG");
  EXPECT_FALSE(job.CoverWater);
  EXPECT_FALSE(job.LITtextures);
  EXPECT_FALSE(job.NewBlock);
  EXPECT_FALSE(job.UseOverlays);
}

TEST(InputFileReading, CodesAreComparedExactly) {
  struct Case {
    std::string line;  // in section [Other] or [InitCoords]
    XPlaneVersion version;
    PlacementMethod method;
    LatitudeSpacing spacing;
    CoordinatesBasis basis;
  };
  using enum XPlaneVersion;
  constexpr auto kNew = PlacementMethod::NewMesh;
  constexpr auto kDraped = PlacementMethod::DrapedPoly;
  constexpr auto kLinear = LatitudeSpacing::Linear;
  constexpr auto kMercator = LatitudeSpacing::Mercator;
  constexpr auto kEA = CoordinatesBasis::EntireArea;
  constexpr auto kSW = CoordinatesBasis::SouthWesternImage;
  const std::vector<Case> cases = {
      {"[Other]\nVersion = 8", V8, kNew, kLinear, kSW},
      {"[Other]\nVersion = 9", V9, kNew, kLinear, kSW},
      {"[Other]\nVersion = 10", V10, kNew, kLinear, kSW},
      {"[Other]\nVersion = 11", V11, kNew, kLinear, kSW},
      {"[Other]\nVersion = 12", V12, kNew, kLinear, kSW},
      {"[Other]\nVersion = 13", V11, kNew, kLinear, kSW},
      {"[Other]\nVersion = eleven", V11, kNew, kLinear, kSW},
      {"[Other]\nVersion = 09", V11, kNew, kLinear, kSW},
      {"[Other]\nVersion =", V11, kNew, kLinear, kSW},
      {"[Other]\nVersion = \"9\"", V9, kNew, kLinear, kSW},
      {"[Other]\nMethod = 1", V8, kNew, kLinear, kSW},
      {"[Other]\nMethod = 2", V8, kDraped, kLinear, kSW},
      {"[Other]\nMethod = 3", V8, kDraped, kLinear, kSW},
      {"[Other]\nMethod = x", V8, kDraped, kLinear, kSW},
      {"[Other]\nMethod = 1.0", V8, kDraped, kLinear, kSW},
      {"[Other]\nImageryLatitude = 1", V8, kNew, kLinear, kSW},
      {"[Other]\nImageryLatitude = 2", V8, kNew, kMercator, kSW},
      {"[Other]\nImageryLatitude = Linear", V8, kNew, kMercator, kSW},
      {"[InitCoords]\nCoordsType = EA", V8, kNew, kLinear, kEA},
      {"[InitCoords]\nCoordsType = ea", V8, kNew, kLinear, kSW},
      {"[InitCoords]\nCoordsType = SW", V8, kNew, kLinear, kSW},
      {"[InitCoords]\nCoordsType = ENTIRE AREA", V8, kNew, kLinear, kSW},
  };
  for (const Case& c : cases) {
    // Start from the opposite of every expectation so that "left unchanged" cannot pass.
    SceneryJob start;
    start.Version = c.version == V11 ? V8 : V11;
    start.Method = c.method == kNew ? kDraped : kNew;
    start.ImageryLatitude = c.spacing == kLinear ? kMercator : kLinear;
    start.CoordsType = c.basis == kEA ? kSW : kEA;
    const SceneryJob job = ReadText(c.line + "\n", start);
    EXPECT_EQ(job.Version, c.version) << c.line;
    EXPECT_EQ(job.Method, c.method) << c.line;
    EXPECT_EQ(job.ImageryLatitude, c.spacing) << c.line;
    EXPECT_EQ(job.CoordsType, c.basis) << c.line;
  }
}

TEST(InputFileReading, ListValuesChooseTheEqualEntryOrLeaveTheChoice) {
  struct Case {
    std::string text;
    int imageSize, imageType, layerGroup, layerOffset;
  };
  // The job read into starts with 4096, DDS, cars and 0 (indices 0, 1, 0, 2).
  const std::vector<Case> cases = {
      {"[Images]\nImageSize = 2048\n", 1, 0, 7, 3},
      {"[Images]\nImageSize = 1\n", 12, 0, 7, 3},
      {"[Images]\nImageSize = 300\n", 0, 0, 7, 3},
      {"[Images]\nImageSize = 01024\n", 0, 0, 7, 3},
      {"[Images]\nImageType = DDS\n", 2, 1, 7, 3},
      {"[Images]\nImageType = dds\n", 2, 1, 7, 3},
      {"[Images]\nImageType = png\n", 2, 1, 7, 3},
      {"[Other]\nLayerGroup = terrain\n", 2, 0, 10, 3},
      {"[Other]\nLayerGroup = Beaches\n", 2, 0, 0, 3},
      {"[Other]\nLayerOffset = -2\n", 2, 0, 7, 4},
      {"[Other]\nLayerOffset = +2\n", 2, 0, 7, 2},
      {"[Other]\nLayerOffset = -3\n", 2, 0, 7, 2},
  };
  for (const Case& c : cases) {
    SceneryJob start;
    start.ImageSize = 0;
    start.ImageType = 1;
    start.LayerGroup = 0;
    start.LayerOffset = 2;
    const SceneryJob job = ReadText(c.text, start);
    EXPECT_EQ(job.ImageSize, c.imageSize) << c.text;
    EXPECT_EQ(job.ImageType, c.imageType) << c.text;
    EXPECT_EQ(job.LayerGroup, c.layerGroup) << c.text;
    EXPECT_EQ(job.LayerOffset, c.layerOffset) << c.text;
  }
}

TEST(InputFileReading, AnOptionIsSetWhenItsValueContainsYesInAnyCase) {
  struct Case {
    std::string value;
    bool set;
  };
  const std::vector<Case> cases = {
      {"yes", true},  {"Yes", true},     {"YES", true},   {"yes please", true},
      {"eyes", true}, {"\"yEs\"", true}, {"no", false},   {"true", false},
      {"1", false},   {"y", false},      {"ye s", false}, {"", false},
  };
  for (const Case& c : cases) {
    for (const char* key : {"CoverWater", "LITtextures", "NewBlock", "UseOverlays"}) {
      SceneryJob start;
      start.CoverWater = start.LITtextures = start.NewBlock = start.UseOverlays = !c.set;
      const SceneryJob job =
          ReadText(std::string("[Other]\n") + key + " = " + c.value + "\n", start);
      const bool read = std::string(key) == "CoverWater"    ? job.CoverWater
                        : std::string(key) == "LITtextures" ? job.LITtextures
                        : std::string(key) == "NewBlock"    ? job.NewBlock
                                                            : job.UseOverlays;
      EXPECT_EQ(read, c.set) << key << " = " << c.value;
    }
  }
}

TEST(InputFileReading, LitOnlyIsNeverRead) {
  for (const bool before : {false, true}) {
    SceneryJob start;
    start.LITonly = before;
    EXPECT_EQ(ReadText("[Other]\nLITonly = yes\n", start).LITonly, before);
    EXPECT_EQ(ReadText("[Other]\nLITonly = no\n", start).LITonly, before);
  }
}

TEST(InputFileReading, TextFieldsTakeTheValueAsWritten) {
  const SceneryJob job = ReadText(
      "[names]\n"
      "SCENERY = \"My Scenery\"\n"
      "[IMAGES]\n"
      "lonimages = 2.5\n"
      "LatImages = 'x'\n"
      "XImageStart=-3\n"
      "[LOD]\n"
      "NearLOD = 0,5\n"
      "FarLOD = \n"
      "[InitCoords]\n"
      "LonWest =   -88.60  \n");
  EXPECT_EQ(job.Scenery, "My Scenery");
  EXPECT_EQ(job.LonImages, "2.5");
  EXPECT_EQ(job.LatImages, "x");
  EXPECT_EQ(job.XImageStart, "-3");
  EXPECT_EQ(job.YImageStart, "1");
  EXPECT_EQ(job.NearLOD, "0,5");
  EXPECT_EQ(job.FarLOD, "");  // present but empty: not the default
  EXPECT_EQ(job.LonWest, "-88.60");
}

TEST(InputFileReading, KeysBeforeTheFirstSectionAreNotRead) {
  const SceneryJob job = ReadText(
      "Scenery = header\n"
      "Version = 10\n"
      "[Names]\n"
      "; Scenery = comment\n"
      "Scenery = body\n");
  EXPECT_EQ(job.Scenery, "body");
  EXPECT_EQ(job.Version, XPlaneVersion::V8);
}

TEST(InputFileReading, TheFirstOfADuplicatedKeyWins) {
  const SceneryJob job = ReadText(
      "[Other]\n"
      "Version = 9\n"
      "Version = 10\n"
      "[Names]\n"
      "Scenery = first\n"
      "scenery = second\n");
  EXPECT_EQ(job.Version, XPlaneVersion::V9);
  EXPECT_EQ(job.Scenery, "first");
}

TEST_F(InputFile, CrLfAndLfFilesReadTheSame) {
  const std::vector<std::string> lines = InputFileLines(UnusualJob(), SomePaths());
  std::string lf;
  for (const std::string& line : lines) lf += line + "\n";
  WriteFile(PathOf("lf.txt"), lf);

  SceneryJob job;
  ToolPaths paths;
  RecordingReporter report;
  ReadInputFile(PathOf("lf.txt"), job, paths, report);
  EXPECT_EQ(job, UnusualJob());
  EXPECT_EQ(paths, SomePaths());
}

// Applies `text` and returns the reader's warnings.
std::vector<std::string> WarningsFor(const std::string& text) {
  SceneryJob job;
  ToolPaths paths;
  return ApplyInputText(IniText(text), job, paths);
}

TEST(InputFileReading, AValueOutsideItsListIsReadByTheRuleWithAWarning) {
  struct Case {
    std::string line;     // in the section the key belongs to
    std::string warning;  // empty: none
  };
  const std::string sizes = "4096, 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1";
  const std::string groups =
      "cars, light_objects, objects, roads, airports, markings, runways, taxiways, shoulders, "
      "beaches, terrain";
  const std::vector<Case> cases = {
      {"[Other]\nMethod = one",
       "Warning: Method = one is not one of 1, 2; method (2) Draped Poly is taken."},
      {"[Other]\nMethod = 1.0",
       "Warning: Method = 1.0 is not one of 1, 2; method (2) Draped Poly is taken."},
      {"[Other]\nMethod = 2", ""},
      {"[Other]\nVersion = 99",
       "Warning: Version = 99 is not one of 8, 9, 10, 11, 12; X-Plane 11 is taken."},
      {"[Other]\nVersion = eleven",
       "Warning: Version = eleven is not one of 8, 9, 10, 11, 12; X-Plane 11 is taken."},
      {"[Other]\nVersion =",
       "Warning: Version =  is not one of 8, 9, 10, 11, 12; X-Plane 11 is taken."},
      {"[Other]\nVersion = 11", ""},
      {"[Other]\nVersion = \"10\"", ""},
      {"[Other]\nImageryLatitude = 3",
       "Warning: ImageryLatitude = 3 is not one of 1, 2; imagery latitude (2) Mercator is taken."},
      {"[InitCoords]\nCoordsType = XX",
       "Warning: CoordsType = XX is not one of EA, SW; coordinates SOUTHWESTERN IMAGE is taken."},
      {"[InitCoords]\nCoordsType = ea",
       "Warning: CoordsType = ea is not one of EA, SW; coordinates SOUTHWESTERN IMAGE is taken."},
      {"[InitCoords]\nCoordsType = SW", ""},
      {"[Images]\nImageSize = 6 4",
       "Warning: ImageSize = 6 4 is not one of " + sizes + "; the image size stays 1024."},
      {"[Images]\nImageSize = 64", ""},
      {"[Images]\nImageType = png",
       "Warning: ImageType = png is not one of PNG, DDS; the image type stays DDS."},
      {"[Other]\nLayerGroup = boats",
       "Warning: LayerGroup = boats is not one of " + groups + "; the layer group stays taxiways."},
      {"[Other]\nLayerOffset = +2",
       "Warning: LayerOffset = +2 is not one of 2, 1, 0, -1, -2; the layer offset stays -1."},
      {"[Other]\nCoverWater = true",
       "Warning: CoverWater = true is not one of yes, no; no is taken."},
      {"[Other]\nLITtextures = yes please",
       "Warning: LITtextures = yes please is not one of yes, no; yes is taken."},
      {"[Other]\nNewBlock =", "Warning: NewBlock =  is not one of yes, no; no is taken."},
      {"[Other]\nUseOverlays = YES", ""},
      {"[Other]\nUseOverlays = No", ""},
      // Keys with free text are not warned about, whatever they hold.
      {"[Images]\nLonImages = many\nXImageStart = x", ""},
      // A key in the wrong section is missing from its own, and named where it belongs.
      {"[Names]\nMethod = one",
       "Warning: unknown key Method in [Names]; did you mean Method in [Other]?"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> expected =
        c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning};
    EXPECT_EQ(WarningsFor(c.line + "\n"), expected) << c.line;
  }
}

// A misspelled key or section would silently give the key's default (Methd = 2 runs method 1):
// each gets a warning naming it and the nearest known name, in the order of the file, before the
// warnings about values.
TEST(InputFileReading, UnknownKeysAndSectionsAreNamedWithWhatWasMeant) {
  struct Case {
    std::string text;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"[Other]\nMethd = 2", {"Warning: unknown key Methd in [Other]; did you mean Method?"}},
      {"[Other]\nVerison = 11", {"Warning: unknown key Verison in [Other]; did you mean Version?"}},
      {"[other]\nmethd = 2", {"Warning: unknown key methd in [other]; did you mean Method?"}},
      {"[Images]\nLonImage = 4",
       {"Warning: unknown key LonImage in [Images]; did you mean LonImages?"}},
      {"[Paths]\n7-zip = /usr/bin/7zz",
       {"Warning: unknown key 7-zip in [Paths]; did you mean 7zip?"}},
      {"[Other]\nColour = blue", {"Warning: unknown key Colour in [Other]; it is not read."}},
      {"[Othr]\nMethod = 2\nMethd = 2", {"Warning: unknown section [Othr]; did you mean [Other]?"}},
      {"[Othr]\n[Othr]\n", {"Warning: unknown section [Othr]; did you mean [Other]?"}},
      {"[Extras]\nNote = mine", {"Warning: unknown section [Extras]; its keys are not read."}},
      // A typo in a value is the value's warning, after the names'.
      {"[Other]\nMethod = two\nMethd = 2",
       {"Warning: unknown key Methd in [Other]; did you mean Method?",
        "Warning: Method = two is not one of 1, 2; method (2) Draped Poly is taken."}},
      // Known names in any letter case, and lines before the first section, are not warned about.
      {"Methd = 2\n[OTHER]\nMETHOD = 2\n[initcoords]\nlonwest = 1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WarningsFor(c.text + "\n"), c.warnings) << c.text;

  SceneryJob job;
  ToolPaths paths;
  ApplyInputText(IniText("[Other]\nMethd = 2\nVerison = 11\n"), job, paths);
  EXPECT_EQ(job.Method, PlacementMethod::NewMesh);  // still the default: only warned about
}

TEST(InputFileReading, WarnedValuesAreStillReadAsTheRulesSay) {
  SceneryJob start;
  start.ImageSize = 0;   // "4096"
  start.LayerGroup = 0;  // "cars"
  ToolPaths paths;
  SceneryJob job = start;
  const std::vector<std::string> warnings =
      ApplyInputText(IniText("[Images]\nImageSize = 6 4\n[Other]\nVersion = 99\nMethod = one\n"
                             "LayerGroup = boats\nCoverWater = true\n"),
                     job, paths);
  EXPECT_EQ(warnings.size(), 5u);
  EXPECT_EQ(job.Version, XPlaneVersion::V11);
  EXPECT_EQ(job.Method, PlacementMethod::DrapedPoly);
  EXPECT_EQ(job.ImageSize, 0);
  EXPECT_EQ(job.LayerGroup, 0);
  EXPECT_FALSE(job.CoverWater);
  EXPECT_EQ(warnings[2],
            "Warning: LayerGroup = boats is not one of cars, light_objects, objects, "
            "roads, airports, markings, runways, taxiways, shoulders, beaches, "
            "terrain; the layer group stays cars.");
}

TEST(InputFileReading, MissingKeysAndAWrittenJobGiveNoWarnings) {
  EXPECT_TRUE(WarningsFor("").empty());
  EXPECT_TRUE(WarningsFor("[Other]\n[Images]\n").empty());
  for (const SceneryJob& job : {SceneryJob{}, UnusualJob()}) {
    std::string text;
    for (const std::string& line : InputFileLines(job, SomePaths())) text += line + "\r\n";
    EXPECT_TRUE(WarningsFor(text).empty()) << job.Scenery;
  }
}

TEST_F(InputFile, WarningsAreLoggedInRuleOrderBetweenTheTwoLines) {
  const std::string path = PathOf("job.txt");
  WriteFile(path,
            "[Other]\r\nCoverWater = true\r\nVersion = 99\r\n[Images]\r\nImageType = png\r\n"
            "[InitCoords]\r\nCoordsType = XX\r\n");
  SceneryJob job;
  ToolPaths paths;
  RecordingReporter report;
  ReadInputFile(path, job, paths, report);
  const std::vector<RecordingReporter::Line> expected = {
      {"Reading input file " + path, false},
      {"Warning: CoordsType = XX is not one of EA, SW; coordinates SOUTHWESTERN IMAGE is taken.",
       false},
      {"Warning: Version = 99 is not one of 8, 9, 10, 11, 12; X-Plane 11 is taken.", false},
      {"Warning: ImageType = png is not one of PNG, DDS; the image type stays DDS.", false},
      {"Warning: CoverWater = true is not one of yes, no; no is taken.", false},
      {"Input file read", true},
  };
  EXPECT_EQ(report.lines, expected);
}

TEST(InputFileReading, PathsChangeOnlyForNonEmptyValues) {
  struct Case {
    std::string text;
    ToolPaths expected;
  };
  const ToolPaths current{"/old/xp", "/old/dsftool", "/old/7z"};
  const std::vector<Case> cases = {
      {"[Paths]\nXplane = /new/xp\nDSFTool = /new/dsftool\n7zip = /new/7z\n",
       {"/new/xp", "/new/dsftool", "/new/7z"}},
      {"[Paths]\nXplane =\nDSFTool = \n7zip = \"\"\n", current},
      {"[Names]\nScenery = x\n", current},
      {"[paths]\nXPLANE = /new/xp\n", {"/new/xp", "/old/dsftool", "/old/7z"}},
  };
  for (const Case& c : cases) {
    SceneryJob job;
    ToolPaths paths = current;
    ApplyInputText(IniText(c.text), job, paths);
    EXPECT_EQ(paths, c.expected) << c.text;
  }
}

TEST(InputFileSaveName, GivesTheNameTheTxtExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"job", "job.txt"},
      {"job.dat", "job.txt"},
      {"job.txt", "job.txt"},
      {"job.tar.gz", "job.tar.txt"},
      {"job.", "job.txt"},
      {"/home/me/jobs/job", "/home/me/jobs/job.txt"},
      {"/home/me.d/job", "/home/me.d/job.txt"},
      {"C:\\My.Jobs\\job", "C:\\My.Jobs\\job.txt"},
      {"C:\\My.Jobs\\job.ini", "C:\\My.Jobs\\job.txt"},
  };
  for (const auto& [chosen, saved] : cases) EXPECT_EQ(InputFileSaveName(chosen), saved) << chosen;
}

TEST_F(InputFile, ThePathsFileHoldsTheThreePathsWithCrLf) {
  const std::string path = PathOf(std::string(PathsFileName));
  RecordingReporter report;
  SavePathsFile(path, SomePaths(), report);
  EXPECT_EQ(ReadFile(path),
            "#### Veltrana Path Settings ####\r\n"
            "\r\n"
            "[Paths]\r\n"
            "Xplane = /xp/X-Plane 11\r\n"
            "DSFTool = /tools/DSFTool\r\n"
            "7zip = /tools/7za\r\n");
  const std::vector<RecordingReporter::Line> expected = {{"Paths file saved", true}};
  EXPECT_EQ(report.lines, expected);
  EXPECT_EQ(PathsFileName, "vltpaths.dat");
}

TEST_F(InputFile, ThePathsFileEmptiesAPathWithAnEmptyValue) {
  const std::string path = PathOf("vltpaths.dat");
  WriteFile(path,
            "#### Veltrana Path Settings ####\r\n\r\n[Paths]\r\nXplane = \r\n7zip = /new/7z\r\n");
  ToolPaths paths{"/old/xp", "/old/dsftool", "/old/7z"};
  ReadPathsFile(path, paths);
  EXPECT_EQ(paths, (ToolPaths{"", "/old/dsftool", "/new/7z"}));
}

TEST_F(InputFile, AnEmptyXplaneValueKeepsThePathInAnInputFileButNotInThePathsFile) {
  const std::string text = "[Paths]\r\nXplane =\r\nDSFTool = /new/dsftool\r\n7zip = /new/7z\r\n";
  WriteFile(PathOf("job.txt"), text);
  WriteFile(PathOf("vltpaths.dat"), text);

  SceneryJob job;
  ToolPaths fromInput{"/old/xp", "/old/dsftool", "/old/7z"};
  RecordingReporter report;
  ReadInputFile(PathOf("job.txt"), job, fromInput, report);
  EXPECT_EQ(fromInput, (ToolPaths{"/old/xp", "/new/dsftool", "/new/7z"}));

  ToolPaths fromPathsFile{"/old/xp", "/old/dsftool", "/old/7z"};
  ReadPathsFile(PathOf("vltpaths.dat"), fromPathsFile);
  EXPECT_EQ(fromPathsFile, (ToolPaths{"", "/new/dsftool", "/new/7z"}));
}

TEST_F(InputFile, AMissingPathsFileChangesNothing) {
  ToolPaths paths = SomePaths();
  ReadPathsFile(PathOf("vltpaths.dat"), paths);
  EXPECT_EQ(paths, SomePaths());
}

TEST_F(InputFile, ThePathsFileReadsBackWhatWasSaved) {
  const std::string path = PathOf("vltpaths.dat");
  RecordingReporter report;
  SavePathsFile(path, SomePaths(), report);
  ToolPaths paths;
  ReadPathsFile(path, paths);
  EXPECT_EQ(paths, SomePaths());
}

// A relative path would break as soon as the program starts from another folder; an empty one
// stays empty (the program then finds its tool), and so does "Not Found".
TEST_F(InputFile, ThePathsFileStoresRelativePathsAsAbsoluteOnes) {
  const testing::ScopedWorkingFolder cwd(PathOf(""));
  const std::string here = std::filesystem::current_path().string();
  RecordingReporter report;
  SavePathsFile("vltpaths.dat", ToolPaths{"xp/../X-Plane 11", "", "Not Found"}, report);
  ToolPaths paths;
  ReadPathsFile("vltpaths.dat", paths);
  EXPECT_EQ(paths, (ToolPaths{here + "/X-Plane 11", "", "Not Found"}));
}

}  // namespace
}  // namespace veltrana
