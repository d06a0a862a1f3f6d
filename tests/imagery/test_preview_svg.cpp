#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "dsflib/dsf_writer.h"
#include "dsflib/text_to_dsf.h"
#include "imagery/preview_svg.h"
#include "model/run.h"
#include "output/terrain_files.h"
#include "planning/generate.h"
#include "planning/prepare_run.h"
#include "support/xplane_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::HasSevenZip;
using testing::Listing;
using testing::RecordingReporter;
using testing::ScopedWorkingFolder;
using testing::TempDir;
using testing::WriteFile;
using testing::XPlaneFixture;

std::string Px(double v) {
  return FormatNumber(v, 1, 1);
}

// A text element's position by its text, or nothing.
struct TextAt {
  double x = 0.0;
  double y = 0.0;
  bool found = false;
};
TextAt FindText(const std::string& svg, const std::string& text) {
  const std::regex pattern("<text x=\"([0-9.-]+)\" y=\"([0-9.-]+)\" font-size=\"[0-9.]+\">" +
                           std::regex_replace(text, std::regex(R"([.+])"), R"(\$&)") + "</text>");
  std::smatch m;
  if (!std::regex_search(svg, m, pattern)) return {};
  return {std::stod(m[1]), std::stod(m[2]), true};
}

std::string RectText(const PreviewFrame& f, const Rect& b) {
  return "<rect x=\"" + Px(f.X(b.west)) + "\" y=\"" + Px(f.Y(b.north)) + "\" width=\"" +
         Px(f.X(b.east) - f.X(b.west)) + "\" height=\"" + Px(f.Y(b.south) - f.Y(b.north)) + "\"";
}

// A 2 × 2 job over the two tiles +33-089 and +33-088, its area crossing their boundary, prepared
// as a run prepares it.
class PreviewTest : public ::testing::Test {
 protected:
  PreviewTest() : cwd_(dir_.path()) {
    x_.AddTile(-89, 33);
    x_.AddTile(-88, 33);
  }
  veltrana::Run& Prepared(RunFlags flags = RunFlags{RunMode::XPlane}) {
    run_ = std::make_unique<veltrana::Run>(job_, x_.Paths(), flags, cancel_, report_);
    PrepareRun(*run_);
    EXPECT_TRUE(run_->JobValid);
    return *run_;
  }

  TempDir dir_;
  ScopedWorkingFolder cwd_;
  XPlaneFixture x_{dir_.path() / "X-Plane 11"};
  SceneryJob job_ = x_.Job("-88.5", "-87.5", "33.2", "33.8");
  std::atomic<bool> cancel_{false};
  RecordingReporter report_;
  std::unique_ptr<veltrana::Run> run_;
};

TEST_F(PreviewTest, BeforeThePackageShowsTilesAreaAndGridWhereTheyLie) {
  const veltrana::Run& run = Prepared();
  const Preview preview = MakePreview(run);
  const PreviewFrame f = MakePreviewFrame(run);
  const std::string& svg = preview.svg;
  EXPECT_EQ(f.width, kPreviewLongSide);
  // The two tiles fill the map side by side, each named inside its north-western corner.
  for (const DsfTile& t : run.tiles) {
    EXPECT_NE(svg.find(RectText(f, {double(t.TileWest), double(t.TileEast), 33, 34})),
              std::string::npos)
        << t.TileFileName;
    const TextAt name = FindText(svg, t.TileFileName);
    ASSERT_TRUE(name.found) << t.TileFileName;
    EXPECT_GT(name.x, f.X(t.TileWest));
    EXPECT_LT(name.x, f.X(t.TileWest) + 60);
    EXPECT_GT(name.y, f.Y(34));
    EXPECT_LT(name.y, f.Y(34) + 60);
  }
  EXPECT_EQ(run.tiles[0].TileFileName, "+33-089");
  EXPECT_EQ(run.tiles[1].TileFileName, "+33-088");
  EXPECT_NE(svg.find("<g id=\"area\" fill=\"none\" stroke=\"#d00000\" stroke-width=\"1.6\">\n" +
                     RectText(f, {-88.5, -87.5, 33.2, 33.8})),
            std::string::npos);
  // Each image's cell, and its texture's name at the cell's middle.
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      const Rect b = ImageBounds(run.grid, c, r);
      EXPECT_NE(svg.find(RectText(f, b)), std::string::npos);
      const std::string name = ImageFileName(run, c, r);
      EXPECT_EQ(name, "Demo_" + std::to_string(c + 1) + "_" + std::to_string(r + 1) + ".png");
      const TextAt at = FindText(svg, name);
      ASSERT_TRUE(at.found) << name;
      EXPECT_NEAR(at.x, (f.X(b.west) + f.X(b.east)) / 2, 0.06) << name;
      EXPECT_NEAR(at.y, (f.Y(b.south) + f.Y(b.north)) / 2, 8.0) << name;
    }
  }
  EXPECT_EQ(svg.find("<path"), std::string::npos);
  ASSERT_EQ(preview.caption.size(), 3u);
  EXPECT_EQ(preview.caption[1].rfind("+33-089: no new DSF yet", 0), 0u) << preview.caption[1];
  EXPECT_EQ(preview.caption[2].rfind("+33-088: no new DSF yet", 0), 0u) << preview.caption[2];
  EXPECT_NE(svg.find(">" + preview.caption[2] + "</text>"), std::string::npos);
  // Nothing was written: not even the package folder.
  EXPECT_FALSE(fs::exists(x_.Package()));
}

TEST_F(PreviewTest, SameRunGivesTheSameBytesAndOtherAreasOtherBytes) {
  const std::string first = MakePreview(Prepared()).svg;
  EXPECT_EQ(MakePreview(Prepared()).svg, first);
  job_.LonEast = "-87.6";
  EXPECT_NE(MakePreview(Prepared()).svg, first);
}

TEST_F(PreviewTest, DrapedPolygonJobsLeaveTheMeshOutAndSaySo) {
  job_.Method = PlacementMethod::DrapedPoly;
  const Preview preview = MakePreview(Prepared());
  EXPECT_EQ(preview.caption,
            (std::vector<std::string>{preview.caption[0],
                                      "Method 2 (draped polygons): the mesh is not drawn"}));
}

// Every vertex of a mesh path, by the image the path is drawn for.
std::map<std::string, std::vector<std::pair<double, double>>> MeshVertices(
    const std::string& svg, std::set<std::string>& colours) {
  std::map<std::string, std::vector<std::pair<double, double>>> vertices;
  const std::regex path(
      R"re(<path data-image="([^"]+)" fill="(#[0-9a-f]{6})"[^>]* d="([^"]+)"/>)re");
  const std::regex point(R"([ML]([0-9.-]+) ([0-9.-]+))");
  for (auto p = std::sregex_iterator(svg.begin(), svg.end(), path); p != std::sregex_iterator();
       ++p) {
    colours.insert((*p)[2]);
    const std::string d = (*p)[3];
    for (auto v = std::sregex_iterator(d.begin(), d.end(), point); v != std::sregex_iterator();
         ++v) {
      vertices[(*p)[1]].push_back({std::stod((*v)[1]), std::stod((*v)[2])});
    }
  }
  return vertices;
}

TEST_F(PreviewTest, AfterGenerateTheNewTerrainIsDrawnInsideItsImageInItsColour) {
  if (!HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  {
    veltrana::Run generate(job_, x_.Paths(), RunFlags{RunMode::XPlane}, cancel_, report_);
    ASSERT_EQ(GenerateXPlane(generate), RunOutcome::Done);
  }
  const auto packageBefore = Listing(x_.Package() / "Earth nav data/+30-090");
  const veltrana::Run& run = Prepared();
  const Preview preview = MakePreview(run);
  const PreviewFrame f = MakePreviewFrame(run);
  std::set<std::string> colours;
  const auto vertices = MeshVertices(preview.svg, colours);
  EXPECT_EQ(vertices.size(), 4u);
  EXPECT_EQ(colours.size(), 4u);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      const Rect b = ImageBounds(run.grid, c, r);
      const auto found = vertices.find(ImageFileName(run, c, r));
      ASSERT_NE(found, vertices.end());
      EXPECT_GE(found->second.size(), 3u);
      for (const auto& [px, py] : found->second) {
        EXPECT_GE(px, f.X(b.west) - 0.06);
        EXPECT_LE(px, f.X(b.east) + 0.06);
        EXPECT_GE(py, f.Y(b.north) - 0.06);
        EXPECT_LE(py, f.Y(b.south) + 0.06);
      }
    }
  }
  const std::regex drawn(
      R"(\+33-08[89]: [1-9][0-9]* triangles of the images and [0-9]+ of other terrain in the area )"
      R"(drawn, [0-9]+ below one pixel left out)");
  ASSERT_EQ(preview.caption.size(), 3u);
  EXPECT_TRUE(std::regex_match(preview.caption[1], drawn)) << preview.caption[1];
  EXPECT_TRUE(std::regex_match(preview.caption[2], drawn)) << preview.caption[2];
  EXPECT_EQ(Listing(x_.Package() / "Earth nav data/+30-090"), packageBefore);
}

// Why the text is not well-formed XML of the shape this writer gives it, or empty when it is:
// strict UTF-8 of characters XML allows, every reference known or a character XML allows,
// elements properly nested, attribute values in double quotes without "<" or a bare "&".
std::string XmlProblem(const std::string& xml) {
  const auto allowed = [](char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
  };
  for (std::size_t i = 0; i < xml.size();) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(xml[k]); };
    std::size_t length = b(i) < 0x80                    ? 1
                         : b(i) >= 0xC2 && b(i) <= 0xDF ? 2
                         : b(i) >= 0xE0 && b(i) <= 0xEF ? 3
                         : b(i) >= 0xF0 && b(i) <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > xml.size()) return "no UTF-8 at byte " + std::to_string(i);
    char32_t c = length == 1 ? b(i) : b(i) & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      if ((b(i + k) & 0xC0) != 0x80) return "no UTF-8 at byte " + std::to_string(i);
      c = (c << 6) | (b(i + k) & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || (c >= 0xD800 && c <= 0xDFFF) || !allowed(c))
      return "character " + std::to_string(c) + " at byte " + std::to_string(i);
    i += length;
  }
  // A reference at `at` ("&...;"), checked; the position after it, or npos.
  const auto reference = [&](std::size_t at) -> std::size_t {
    const std::size_t end = xml.find(';', at);
    if (end == std::string::npos) return end;
    const std::string name = xml.substr(at + 1, end - at - 1);
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
      return end + 1;
    const std::regex number("#([0-9]+)|#x([0-9a-fA-F]+)");
    std::smatch m;
    if (!std::regex_match(name, m, number)) return std::string::npos;
    const unsigned long value = m[1].matched ? std::stoul(m[1]) : std::stoul(m[2], nullptr, 16);
    return allowed(static_cast<char32_t>(value)) ? end + 1 : std::string::npos;
  };
  std::vector<std::string> open;
  bool root = false;
  std::size_t i = 0;
  if (xml.rfind("<?xml ", 0) == 0) i = xml.find("?>") + 2;
  const std::regex tag(R"(<(/?)([A-Za-z][-A-Za-z0-9_:]*)((?:\s+[-A-Za-z_:]+="[^"<]*")*)\s*(/?)>)");
  while (i < xml.size()) {
    if (xml[i] == '&') {
      i = reference(i);
      if (i == std::string::npos) return "a bad reference";
    } else if (xml[i] == '<') {
      std::smatch m;
      const std::string rest = xml.substr(i, xml.find('>', i) + 1 - i);
      if (!std::regex_match(rest, m, tag)) return "a bad tag: " + rest;
      const std::string attributes = m[3];
      for (std::size_t a = attributes.find('&'); a != std::string::npos;
           a = attributes.find('&', a + 1)) {
        if (reference(i + m.position(3) + a) == std::string::npos) return "a bad reference";
      }
      if (m[1].length() > 0) {
        if (open.empty() || open.back() != m[2]) return "</" + std::string(m[2]) + "> unopened";
        open.pop_back();
      } else if (m[4].length() == 0) {
        if (open.empty() && root) return "a second root";
        open.push_back(m[2]);
        root = true;
      }
      i += rest.size();
    } else {
      if (open.empty() && !std::isspace(static_cast<unsigned char>(xml[i])))
        return "text outside the root";
      ++i;
    }
  }
  return open.empty() ? "" : "<" + open.back() + "> not closed";
}

TEST(XmlProblem, FindsWhatMakesXmlIllFormed) {
  const std::string ok =
      "<?xml version=\"1.0\"?>\n<svg a=\"&amp;&#9;\"><t>x &lt; y \xEF\xBF\xBD</t></svg>\n";
  EXPECT_EQ(XmlProblem(ok), "");
  for (const std::string bad :
       {"<svg><t>\x01</t></svg>", "<svg><t>\xFF</t></svg>", "<svg><t>\xC0\xAF</t></svg>",
        "<svg><t>\xEF\xBF\xBE</t></svg>", "<svg><t>&#1;</t></svg>", "<svg><t>a & b</t></svg>",
        "<svg a=\"<\"/>", "<svg><t></svg>", "<svg><t>\xED\xA0\x80</t></svg>"}) {
    EXPECT_NE(XmlProblem(bad), "") << bad;
  }
}

// A name that validation would refuse still gives well-formed XML when it reaches the writer:
// markup escaped, tab and line ends kept as references, the rest replaced by U+FFFD.
TEST_F(PreviewTest, TextThatXmlCannotHoldIsEscapedOrReplaced) {
  veltrana::Run& run = Prepared();
  run.job.Scenery = std::string("A\x01<&>\"\t\r\nB\x1F\xFF\xC0\xAF\xEF\xBF\xBE\xED\xA0\x80") +
                    "\xE6\x9D\xB1\x7F\xC2\x85Z";
  const std::string rd = "\xEF\xBF\xBD";
  const std::string escaped = "A" + rd + "&lt;&amp;&gt;&quot;&#9;&#13;&#10;B" + rd + rd + rd + rd +
                              rd + rd + rd + rd + "\xE6\x9D\xB1\x7F\xC2\x85Z";
  TileMesh mesh;
  PreviewTriangle t;
  t.x[1] = 40;
  t.y[2] = 40;
  t.image = 0;
  mesh.triangles.push_back(t);
  mesh.note = "note with \x02 and \xFE";
  const std::string svg = PreviewSvg(run, MakePreviewFrame(run), {mesh});
  EXPECT_EQ(XmlProblem(svg), "");
  EXPECT_NE(svg.find("<title>Veltrana preview of " + escaped + ": "), std::string::npos) << svg;
  EXPECT_NE(svg.find("data-image=\"" + escaped + "_1_1.png\""), std::string::npos);
  EXPECT_NE(svg.find(">note with " + rd + " and " + rd + "</text>"), std::string::npos);
}

TEST(BelowOnePixel, OnlyTrianglesSmallerThanAPixelBothWays) {
  struct Case {
    PreviewTriangle t;
    bool below;
  };
  const Case cases[] = {
      {{{0, 0.9, 0}, {0, 0, 0.9}, 0}, true},  {{{10, 10.5, 10.2}, {5, 5.1, 5.9}, 0}, true},
      {{{0, 1, 0}, {0, 0, 0.5}, 0}, false},   // a pixel across
      {{{0, 0.1, 0}, {0, 0, 30}, 0}, false},  // a sliver, but a long one
      {{{0, 200, 0}, {0, 0, 200}, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(BelowOnePixel(c.t), c.below) << c.t.x[1] << " " << c.t.y[2];
}

// The package DSF written by hand: image Demo_1_1's patch as a list (one large triangle, one
// far below a pixel), a strip and a fan of two triangles each, and a patch of other terrain with
// one triangle outside the area and one inside it.
constexpr const char* kHandDsf =
    "PROPERTY sim/west -89\nPROPERTY sim/east -88\nPROPERTY sim/south 33\nPROPERTY sim/north 34\n"
    "TERRAIN_DEF terrain/other.ter\nTERRAIN_DEF terrain/Demo_1_1.ter\n"
    "BEGIN_PATCH 1 0.0 -1.0 1 5\n"
    "BEGIN_PRIMITIVE 0\n"
    "PATCH_VERTEX -88.5 33.2 0 0 0\nPATCH_VERTEX -88.4 33.2 0 0 0\nPATCH_VERTEX -88.5 33.3 0 0 0\n"
    "PATCH_VERTEX -88.45 33.25 0 0 0\nPATCH_VERTEX -88.4498 33.25 0 0 0\n"
    "PATCH_VERTEX -88.45 33.2502 0 0 0\nEND_PRIMITIVE\n"
    "BEGIN_PRIMITIVE 1\n"
    "PATCH_VERTEX -88.5 33.3 0 0 0\nPATCH_VERTEX -88.4 33.3 0 0 0\nPATCH_VERTEX -88.5 33.4 0 0 0\n"
    "PATCH_VERTEX -88.4 33.4 0 0 0\nEND_PRIMITIVE\n"
    "BEGIN_PRIMITIVE 2\n"
    "PATCH_VERTEX -88.3 33.3 0 0 0\nPATCH_VERTEX -88.2 33.3 0 0 0\nPATCH_VERTEX -88.2 33.4 0 0 0\n"
    "PATCH_VERTEX -88.3 33.4 0 0 0\nEND_PRIMITIVE\n"
    "END_PATCH\n"
    "BEGIN_PATCH 0 0.0 -1.0 1 5\n"
    "BEGIN_PRIMITIVE 0\n"
    "PATCH_VERTEX -88.9 33.2 0 0 0\nPATCH_VERTEX -88.8 33.2 0 0 0\nPATCH_VERTEX -88.9 33.3 0 0 0\n"
    "PATCH_VERTEX -88.3 33.6 0 0 0\nPATCH_VERTEX -88.2 33.6 0 0 0\nPATCH_VERTEX -88.3 33.7 0 0 0\n"
    "END_PRIMITIVE\nEND_PATCH\n";

TEST_F(PreviewTest, ReadsListsStripsAndFansOfTheImagesAndLeavesOutSubPixelTriangles) {
  const veltrana::Run& run = Prepared();
  const PreviewFrame f = MakePreviewFrame(run);
  WriteFile(NewDsfPath(run, run.tiles[0]), dsflib::WriteDsf(dsflib::TextToDsf(kHandDsf, {})));
  const TileMesh mesh = ReadTileMesh(run, run.tiles[0], f);
  EXPECT_EQ(mesh.note,
            "+33-089: 5 triangles of the images and 1 of other terrain in the area drawn, 1 below "
            "one pixel left out");
  ASSERT_EQ(mesh.triangles.size(), 6u);
  EXPECT_EQ(mesh.otherTerrain, 1u);
  // The triangles as their images and sets of corners in degrees, whatever order or primitives
  // the file uses.
  using Corners = std::set<std::pair<long, long>>;
  std::set<std::pair<int, Corners>> read;
  for (const PreviewTriangle& t : mesh.triangles) {
    Corners corners;
    for (int i = 0; i < 3; ++i) {
      corners.insert({std::lround((t.x[i] - f.margin) / f.xScale * 1e4),
                      std::lround((f.margin - t.y[i]) / f.yScale * 1e4)});
    }
    read.insert({t.image, corners});
  }
  auto at = [&](double lon, double lat) {
    return std::pair<long, long>{std::lround((lon - f.west) * 1e4),
                                 std::lround((lat - f.north) * 1e4)};
  };
  const std::set<std::pair<int, Corners>> expected = {
      {0, {at(-88.5, 33.2), at(-88.4, 33.2), at(-88.5, 33.3)}},  // the list's large triangle
      {0, {at(-88.5, 33.3), at(-88.4, 33.3), at(-88.5, 33.4)}},  // the strip
      {0, {at(-88.4, 33.3), at(-88.5, 33.4), at(-88.4, 33.4)}},
      {0, {at(-88.3, 33.3), at(-88.2, 33.3), at(-88.2, 33.4)}},  // the fan
      {0, {at(-88.3, 33.3), at(-88.2, 33.4), at(-88.3, 33.4)}},
      {-1, {at(-88.3, 33.6), at(-88.2, 33.6), at(-88.3, 33.7)}},  // other terrain in the area
  };
  EXPECT_EQ(read, expected);
}

TEST_F(PreviewTest, AnUnreadableNewDsfMeansNoTrianglesAndIsSaid) {
  const veltrana::Run& run = Prepared();
  WriteFile(NewDsfPath(run, run.tiles[1]), "XPLNEDSF but nothing more");
  const Preview preview = MakePreview(run);
  ASSERT_EQ(preview.caption.size(), 3u);
  EXPECT_EQ(preview.caption[2].rfind("+33-088: the new DSF cannot be read (", 0), 0u)
      << preview.caption[2];
  EXPECT_EQ(preview.svg.find("<path"), std::string::npos);
}

}  // namespace
}  // namespace veltrana
