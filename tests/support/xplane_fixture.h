#pragma once

#include <filesystem>
#include <sstream>
#include <string>

#include "job/input_file.h"
#include "job/scenery_job.h"
#include "support/test_support.h"
#include "synthetic_tile.h"

namespace veltrana::testing {

// An X-Plane 11 folder whose tiles are synthetic meshes in the stand-in converter's "DSF" form
// ("XPLNEDSF" + text), plus a valid job over part of it.
struct XPlaneFixture {
  explicit XPlaneFixture(const std::filesystem::path& folder) : root(folder) {
    std::filesystem::create_directories(root / "Custom Scenery");
  }

  std::filesystem::path TilePath(int west, int south) const {
    auto name = [](int v, int width) {
      std::string digits = std::to_string(v < 0 ? -v : v);
      while (static_cast<int>(digits.size()) < width) digits.insert(0, "0");
      return (v < 0 ? "-" : "+") + digits;
    };
    const int w10 = (west < 0 ? (west - 9) / 10 : west / 10) * 10;
    const int s10 = (south < 0 ? (south - 9) / 10 : south / 10) * 10;
    return root / "Global Scenery/X-Plane 11 Global Scenery/Earth nav data" /
           (name(s10, 2) + name(w10, 3)) / (name(south, 2) + name(west, 3) + ".dsf");
  }

  // Writes a synthetic tile of 2 × cells² triangles; returns its path.
  std::filesystem::path AddTile(int west, int south, int cells = 8) const {
    SyntheticTileOptions options;
    options.west = west;
    options.south = south;
    options.cellsPerSide = cells;
    std::ostringstream text;
    WriteSyntheticTile(text, options);
    const auto path = TilePath(west, south);
    WriteFile(path, "XPLNEDSF" + text.str());
    return path;
  }

  // A job of lonImages × latImages images over the area, for X-Plane 11, converted by the
  // stand-in converter and packed by 7-Zip.
  SceneryJob Job(const std::string& west, const std::string& east, const std::string& south,
                 const std::string& north, int lonImages = 2, int latImages = 2) const {
    SceneryJob job;
    job.Scenery = "Demo";
    job.LonImages = std::to_string(lonImages);
    job.LatImages = std::to_string(latImages);
    job.LonWest = west;
    job.LonEast = east;
    job.LatSouth = south;
    job.LatNorth = north;
    job.ImageType = 0;
    return job;
  }
  ToolPaths Paths() const { return {root.string(), VELTRANA_STANDIN_DSFTOOL, "/usr/bin/7zz"}; }

  std::filesystem::path Package() const { return root / "Custom Scenery/Demo"; }

  std::filesystem::path root;
};

}  // namespace veltrana::testing
