// Raster names and raster layers are stored apart: a DSF may list more names than it has layers
// (X-Plane 10 base-mesh tiles list elevation, sea_level and bathymetry with two layers).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_samples.h"
#include "dsflib/dsf_to_text.h"
#include "dsflib/dsf_vectors.h"
#include "dsflib/dsf_writer.h"
#include "dsflib/text_to_dsf.h"

namespace veltrana::dsflib {
namespace {

RasterLayer Layer(char fill) {
  RasterLayer layer;
  layer.bytesPerSample = 2;
  layer.flags = 1;
  layer.width = 2;
  layer.height = 1;
  layer.data = std::string(4, fill);
  return layer;
}

// A base-mesh-like tile with the given raster names and layers, and one terrain triangle.
DsfFile RasterTile(std::vector<std::string> names, std::vector<RasterLayer> layers) {
  using dsftest::Add;
  DsfFile dsf;
  dsf.properties = {
      {"sim/west", "12"}, {"sim/east", "13"}, {"sim/south", "47"}, {"sim/north", "48"}};
  dsf.terrainDefs = {"terrain_Water"};
  dsf.rasterNames = std::move(names);
  dsf.rasters = std::move(layers);
  dsf.pools16.push_back(
      dsftest::MakePool(3, {{0, 65535, 0}, {0, 0, 65535}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                        {{1, 12}, {1, 47}, {65535, -32768}, {2, -1}, {2, -1}}));
  Add(dsf, Op::kPoolSelect, 0);
  Add(dsf, Op::kDefinition8, 0);
  Add(dsf, Op::kPatchFlags, 1);
  Add(dsf, Op::kTrianglesRange, 0, 0, 3);
  return dsf;
}

struct Converted {
  std::string text;
  std::map<std::string, std::string> sideFiles;
};

Converted ToText(const DsfFile& dsf, bool rasterFiles = true) {
  Converted result;
  DsfTextOptions options;
  options.fileLabel = "tile.dsf";
  options.rasterBase = "tile.txt";
  options.rasterFiles = rasterFiles;
  WriteDsfText(
      dsf, options, [&](std::string_view s) { result.text += s; },
      [&](const std::string& name, std::string_view samples) {
        result.sideFiles.emplace(name, std::string(samples));
      });
  return result;
}

std::vector<std::string> LinesStartingWith(const std::string& text, std::string_view prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : dsftest::SplitLines(text))
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

TEST(RasterLayers, MoreNamesThanLayersConvertWithNamesTakenInOrder) {
  const DsfFile read = ReadDsf(
      WriteDsf(RasterTile({"elevation", "sea_level", "bathymetry"}, {Layer('a'), Layer('b')})));
  EXPECT_EQ(read.rasterNames, (std::vector<std::string>{"elevation", "sea_level", "bathymetry"}));
  ASSERT_EQ(read.rasters.size(), 2u);

  const Converted out = ToText(read);
  EXPECT_EQ(LinesStartingWith(out.text, "RASTER_DEF"),
            (std::vector<std::string>{"RASTER_DEF elevation", "RASTER_DEF sea_level",
                                      "RASTER_DEF bathymetry"}));
  const std::string fields =
      "RASTER_DATA version=1 bpp=2 flags=1 width=2 height=1 scale=1.000000 offset=0.000000 ";
  EXPECT_EQ(LinesStartingWith(out.text, "RASTER_DATA"),
            (std::vector<std::string>{fields + "tile.txt.elevation.raw",
                                      fields + "tile.txt.sea_level.raw"}));
  EXPECT_EQ(out.sideFiles,
            (std::map<std::string, std::string>{{"tile.txt.elevation.raw", "aaaa"},
                                                {"tile.txt.sea_level.raw", "bbbb"}}));
}

TEST(RasterLayers, LayerWithoutNameGetsOwnNameAndCommentLine) {
  // The own name avoids a listed name, so no side file is written twice.
  const DsfFile read =
      ReadDsf(WriteDsf(RasterTile({"unnamed_layer_1"}, {Layer('a'), Layer('b'), Layer('c')})));
  ASSERT_EQ(read.rasters.size(), 3u);
  const Converted out = ToText(read);
  EXPECT_EQ(out.sideFiles,
            (std::map<std::string, std::string>{{"tile.txt.unnamed_layer_1.raw", "aaaa"},
                                                {"tile.txt.unnamed_layer_1_.raw", "bbbb"},
                                                {"tile.txt.unnamed_layer_2.raw", "cccc"}}));
  const std::vector<std::string> comments = LinesStartingWith(out.text, "# raster layer");
  EXPECT_EQ(comments, (std::vector<std::string>{
                          "# raster layer 1 has no RASTER_DEF name; its side file is named "
                          "after unnamed_layer_1_",
                          "# raster layer 2 has no RASTER_DEF name; its side file is named "
                          "after unnamed_layer_2"}));
  // Every RASTER_DATA line is a line of its own, the geometry follows on the next one.
  const std::vector<std::string> lines = dsftest::SplitLines(out.text);
  const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
    return line.rfind("RASTER_DATA", 0) == 0;
  });
  ASSERT_NE(last, lines.rend());
  EXPECT_TRUE(last->ends_with("tile.txt.unnamed_layer_2.raw"));
  EXPECT_EQ(*(last - 1), "BEGIN_PATCH 0 -1.000000 -1.000000 1 5");
}

TEST(RasterLayers, LayerWithoutNameOnStandardOutputStaysOnItsOwnLine) {
  const Converted out = ToText(ReadDsf(WriteDsf(RasterTile({}, {Layer('a')}))), false);
  EXPECT_TRUE(out.sideFiles.empty());
  EXPECT_EQ(LinesStartingWith(out.text, "# raster layer"),
            (std::vector<std::string>{"# raster layer 0 has no RASTER_DEF name"}));
  EXPECT_EQ(LinesStartingWith(out.text, "RASTER_DATA"),
            (std::vector<std::string>{"RASTER_DATA version=1 bpp=2 flags=1 width=2 height=1 "
                                      "scale=1.000000 offset=0.000000"}));
}

TEST(RasterLayers, TextStoresNamesAndLayersIndependently) {
  const std::string text =
      "PROPERTY sim/west 12\nPROPERTY sim/east 13\nPROPERTY sim/south 47\nPROPERTY sim/north 48\n"
      "RASTER_DEF elevation\nRASTER_DEF sea_level\nRASTER_DEF bathymetry\n"
      "RASTER_DATA version=1 bpp=1 flags=2 width=2 height=1 scale=1.0 offset=0.0 e.raw\n"
      "RASTER_DATA version=1 bpp=1 flags=2 width=2 height=1 scale=1.0 offset=0.0 s.raw\n";
  const DsfFile dsf = TextToDsf(text, [](const std::string& path) { return path.substr(0, 2); });
  EXPECT_EQ(dsf.rasterNames, (std::vector<std::string>{"elevation", "sea_level", "bathymetry"}));
  ASSERT_EQ(dsf.rasters.size(), 2u);
  EXPECT_EQ(dsf.rasters[0].data, "e.");
  EXPECT_EQ(dsf.rasters[1].data, "s.");
  const DsfFile read = ReadDsf(WriteDsf(dsf));
  EXPECT_EQ(read.rasterNames, dsf.rasterNames);
  EXPECT_EQ(read.rasters, dsf.rasters);
}

}  // namespace
}  // namespace veltrana::dsflib
