#include "imagery/preview_svg.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <string_view>

#include "base/geo_math.h"
#include "base/number_text.h"
#include "base/utf8.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/geometry_walk.h"
#include "dsflib/seven_zip.h"
#include "model/run.h"
#include "output/scenery_folders.h"
#include "output/terrain_files.h"
#include "platform/file_ops.h"

namespace veltrana {
namespace {

constexpr double kMargin = 12.0;
constexpr double kCaptionLine = 18.0;

// Distinct colours for neighbouring images: image (c, r) takes (c + 3r) mod 8, so its four
// neighbours always differ from it.
constexpr const char* kPalette[] = {"#e6194b", "#3cb44b", "#4363d8", "#f58231",
                                    "#911eb4", "#42d4f4", "#f032e6", "#9a6324"};

std::string Num(double value) {
  return FormatNumber(value, 1, 1);
}

std::string Whole(double value) {
  return FormatNumber(value, 1, 0);
}

// The text as XML character data or an attribute value in double quotes: the markup characters
// escaped, tab, line feed and carriage return as references (so they survive as they are), and
// what XML allows in no form (other control characters, U+FFFE, U+FFFF, bytes that are not UTF-8)
// replaced by U+FFFD, the replacement character.
std::string Escaped(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(text, code);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
      continue;
    }
    switch (code) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        if (code < 0x20 || code == 0xFFFE || code == 0xFFFF) {
          out += "\xEF\xBF\xBD";
        } else {
          out.append(text.substr(0, length));
        }
    }
    text.remove_prefix(length);
  }
  return out;
}

const char* ImageColour(const Run& run, int image) {
  const int c = image % run.grid.LonImages;
  const int r = image / run.grid.LonImages;
  return kPalette[(c + 3 * r) % 8];
}

// The terrain definitions of the job's images, as WriteTerrainFiles names their files.
std::map<std::string, int> ImageOfTerrain(const Run& run) {
  std::map<std::string, int> images;
  const ImageGrid& g = run.grid;
  for (int r = 0; r < g.LatImages; ++r) {
    for (int c = 0; c < g.LonImages; ++c) {
      images["terrain/" + run.job.Scenery + "_" + Whole(c + g.XImageStart) + "_" +
             Whole(r + g.YImageStart) + ".ter"] = r * g.LonImages + c;
    }
  }
  return images;
}

// Collects the triangles of the patches that wear one of the job's images, and those of other
// patches that reach into the area; lists, strips and fans are all turned into triangles.
class MeshCollector : public dsflib::GeometryVisitor {
 public:
  MeshCollector(const dsflib::DsfFile& dsf, const std::map<std::string, int>& images,
                const PreviewFrame& frame, const Rect& area, TileMesh& mesh)
      : dsf_(dsf), images_(images), frame_(frame), mesh_(mesh) {
    areaX_[0] = frame.X(area.west);
    areaX_[1] = frame.X(area.east);
    areaY_[0] = frame.Y(area.north);
    areaY_[1] = frame.Y(area.south);
  }

  void BeginPatch(std::uint32_t def, float, float, std::uint32_t, unsigned) override {
    image_ = -1;
    if (def >= dsf_.terrainDefs.size()) return;
    const auto found = images_.find(dsf_.terrainDefs[def]);
    if (found != images_.end()) image_ = found->second;
  }
  void BeginPrimitive(int type) override {
    type_ = type;
    xs_.clear();
    ys_.clear();
  }
  void PatchVertex(const double* point, unsigned, std::uint32_t) override {
    xs_.push_back(frame_.X(point[0]));
    ys_.push_back(frame_.Y(point[1]));
  }
  void EndPrimitive() override {
    const std::size_t n = xs_.size();
    if (type_ == 0) {
      for (std::size_t k = 0; k + 2 < n; k += 3) Add(k, k + 1, k + 2);
    } else {
      // A strip's k-th triangle is k, k+1, k+2; a fan's is 0, k+1, k+2.
      for (std::size_t k = 0; k + 2 < n; ++k) Add(type_ == 2 ? 0 : k, k + 1, k + 2);
    }
  }

 private:
  void Add(std::size_t a, std::size_t b, std::size_t c) {
    PreviewTriangle t;
    const std::size_t v[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
      t.x[i] = xs_[v[i]];
      t.y[i] = ys_[v[i]];
    }
    t.image = image_;
    if (image_ < 0 && !ReachesIntoArea(t)) return;
    if (BelowOnePixel(t)) {
      ++mesh_.belowOnePixel;
      return;
    }
    mesh_.triangles.push_back(t);
    if (image_ < 0) ++mesh_.otherTerrain;
  }

  // More than half a pixel inside the area both ways: the outside pieces of the area's edge
  // triangles only touch its sides.
  bool ReachesIntoArea(const PreviewTriangle& t) const {
    const auto [xMin, xMax] = std::minmax({t.x[0], t.x[1], t.x[2]});
    const auto [yMin, yMax] = std::minmax({t.y[0], t.y[1], t.y[2]});
    return xMax > areaX_[0] + 0.5 && xMin < areaX_[1] - 0.5 && yMax > areaY_[0] + 0.5 &&
           yMin < areaY_[1] - 0.5;
  }

  const dsflib::DsfFile& dsf_;
  const std::map<std::string, int>& images_;
  const PreviewFrame& frame_;
  TileMesh& mesh_;
  double areaX_[2] = {0.0, 0.0};
  double areaY_[2] = {0.0, 0.0};
  int image_ = -1;
  int type_ = 0;
  std::vector<double> xs_;
  std::vector<double> ys_;
};

// Every shape keeps its stroke width however far a viewer zooms in.
constexpr const char* kThin = " vector-effect=\"non-scaling-stroke\"";

void DrawRect(std::string& out, const PreviewFrame& f, double west, double east, double south,
              double north) {
  out += "<rect x=\"" + Num(f.X(west)) + "\" y=\"" + Num(f.Y(north)) + "\" width=\"" +
         Num(f.X(east) - f.X(west)) + "\" height=\"" + Num(f.Y(south) - f.Y(north)) + "\"" + kThin +
         "/>\n";
}

void DrawText(std::string& out, double x, double y, double size, const std::string& text) {
  out += "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" font-size=\"" + Num(size) + "\">" +
         Escaped(text) + "</text>\n";
}

// The tiles as grey squares, each named in its north-western corner.
void DrawTiles(std::string& out, const Run& run, const PreviewFrame& f) {
  out += "<g id=\"tiles\" fill=\"none\" stroke=\"#777777\" stroke-width=\"1\">\n";
  for (const DsfTile& t : run.tiles)
    DrawRect(out, f, t.TileWest, t.TileEast, t.TileSouth, t.TileNorth);
  out += "</g>\n<g id=\"tile-names\" font-family=\"sans-serif\" fill=\"#555555\">\n";
  for (const DsfTile& t : run.tiles) {
    const double side =
        std::min(f.X(t.TileEast) - f.X(t.TileWest), f.Y(t.TileSouth) - f.Y(t.TileNorth));
    const double size = std::clamp(side / 16, 9.0, 28.0);
    DrawText(out, f.X(t.TileWest) + size * 0.4, f.Y(t.TileNorth) + size * 1.2, size,
             t.TileFileName);
  }
  out += "</g>\n";
}

// One path per image holding all its triangles, in the image's colour, and one grey path for
// other terrain in the area; half transparent so the tiles stay visible beneath.
void DrawMesh(std::string& out, const Run& run, const std::vector<TileMesh>& meshes) {
  // Other terrain comes first, beneath the images' terrain.
  std::string other;
  std::vector<std::string> paths(static_cast<std::size_t>(run.grid.LonImages) * run.grid.LatImages);
  for (const TileMesh& mesh : meshes) {
    for (const PreviewTriangle& t : mesh.triangles) {
      std::string& d = t.image < 0 ? other : paths.at(static_cast<std::size_t>(t.image));
      for (int i = 0; i < 3; ++i) d += (i == 0 ? "M" : "L") + Num(t.x[i]) + " " + Num(t.y[i]);
      d += "Z";
    }
  }
  out +=
      "<g id=\"mesh\" fill-opacity=\"0.45\" stroke=\"#202020\" stroke-opacity=\"0.5\" "
      "stroke-width=\"0.4\" stroke-linejoin=\"round\">\n";
  if (!other.empty()) {
    out += std::string("<path data-terrain=\"other\" fill=\"#b0b0b0\"") + kThin + " d=\"" + other +
           "\"/>\n";
  }
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (paths[k].empty()) continue;
    const int c = static_cast<int>(k) % run.grid.LonImages;
    const int r = static_cast<int>(k) / run.grid.LonImages;
    out += "<path data-image=\"" + Escaped(ImageFileName(run, c, r)) + "\" fill=\"" +
           ImageColour(run, static_cast<int>(k)) + "\"" + kThin + " d=\"" + paths[k] + "\"/>\n";
  }
  out += "</g>\n";
}

// The image cells over the mesh, so that their sides can be checked against the triangles'
// edges, each with its texture's file name sized to fit the cell.
void DrawGrid(std::string& out, const Run& run, const PreviewFrame& f) {
  const ImageGrid& g = run.grid;
  out += "<g id=\"grid\" fill=\"none\" stroke=\"#0b3d91\" stroke-width=\"0.8\">\n";
  for (int r = 0; r < g.LatImages; ++r) {
    for (int c = 0; c < g.LonImages; ++c) {
      const Rect b = ImageBounds(g, c, r);
      DrawRect(out, f, b.west, b.east, b.south, b.north);
    }
  }
  out +=
      "</g>\n<g id=\"image-names\" font-family=\"sans-serif\" text-anchor=\"middle\" "
      "fill=\"#0b3d91\">\n";
  for (int r = 0; r < g.LatImages; ++r) {
    for (int c = 0; c < g.LonImages; ++c) {
      const Rect b = ImageBounds(g, c, r);
      const std::string name = ImageFileName(run, c, r);
      const double width = f.X(b.east) - f.X(b.west);
      const double height = f.Y(b.south) - f.Y(b.north);
      const double size =
          std::min({width * 0.9 / (0.6 * static_cast<double>(name.size())), height * 0.3, 20.0});
      const double y = (f.Y(b.south) + f.Y(b.north)) / 2 + size * 0.35;
      DrawText(out, (f.X(b.west) + f.X(b.east)) / 2, y, size, name);
    }
  }
  out += "</g>\n";
}

void DrawArea(std::string& out, const Run& run, const PreviewFrame& f) {
  const ImageGrid& g = run.grid;
  out += "<g id=\"area\" fill=\"none\" stroke=\"#d00000\" stroke-width=\"1.6\">\n";
  DrawRect(out, f, g.AreaWest, g.AreaEast, g.AreaSouth, g.AreaNorth);
  out += "</g>\n";
}

std::vector<std::string> CaptionLines(const Run& run, const std::vector<TileMesh>& meshes) {
  const ImageGrid& g = run.grid;
  auto degrees = [](double v) { return FormatNumber(v, 1, 6); };
  std::vector<std::string> lines = {
      "Veltrana preview of " + run.job.Scenery + ": " + Whole(g.LonImages) + " x " +
      Whole(g.LatImages) + " images, area west " + degrees(g.AreaWest) + ", east " +
      degrees(g.AreaEast) + ", south " + degrees(g.AreaSouth) + ", north " + degrees(g.AreaNorth)};
  if (run.job.Method == PlacementMethod::DrapedPoly) {
    lines.push_back("Method 2 (draped polygons): the mesh is not drawn");
  }
  for (const TileMesh& mesh : meshes) lines.push_back(mesh.note);
  return lines;
}

}  // namespace

PreviewFrame MakePreviewFrame(const Run& run, int longSide) {
  const ImageGrid& g = run.grid;
  double west = g.AreaWest;
  double east = g.AreaEast;
  double south = g.AreaSouth;
  double north = g.AreaNorth;
  for (const DsfTile& tile : run.tiles) {
    west = std::min(west, static_cast<double>(tile.TileWest));
    east = std::max(east, static_cast<double>(tile.TileEast));
    south = std::min(south, static_cast<double>(tile.TileSouth));
    north = std::max(north, static_cast<double>(tile.TileNorth));
  }
  const double shrink = std::cos(Rad((south + north) / 2));
  const double across = std::max((east - west) * shrink, 1e-9);
  const double down = std::max(north - south, 1e-9);
  const double scale = (longSide - 2 * kMargin) / std::max(across, down);
  PreviewFrame frame;
  frame.west = west;
  frame.north = north;
  frame.xScale = scale * shrink;
  frame.yScale = scale;
  frame.margin = kMargin;
  frame.width = static_cast<int>(std::lround(across * scale + 2 * kMargin));
  frame.height = static_cast<int>(std::lround(down * scale + 2 * kMargin));
  return frame;
}

bool BelowOnePixel(const PreviewTriangle& t) {
  const auto [xMin, xMax] = std::minmax({t.x[0], t.x[1], t.x[2]});
  const auto [yMin, yMax] = std::minmax({t.y[0], t.y[1], t.y[2]});
  return xMax - xMin < 1.0 && yMax - yMin < 1.0;
}

std::string NewDsfPath(const Run& run, const DsfTile& tile) {
  return JoinPath(
      {SceneryFolder(run), "Earth nav data", tile.TileFolderName, tile.TileFileName + ".dsf"});
}

TileMesh ReadTileMesh(const Run& run, const DsfTile& tile, const PreviewFrame& frame) {
  TileMesh mesh;
  const std::string path = NewDsfPath(run, tile);
  if (!IsRegularFile(path)) {
    mesh.note = tile.TileFileName + ": no new DSF yet (" + path + "), no triangles drawn";
    return mesh;
  }
  try {
    std::string bytes = ReadWholeFile(path);
    if (dsflib::LooksLikeSevenZip(bytes)) bytes = dsflib::UnpackFirstFile(bytes, path);
    const dsflib::DsfFile dsf = dsflib::ReadDsf(bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    const std::map<std::string, int> images = ImageOfTerrain(run);
    MeshCollector collector(dsf, images, frame, run.grid.Area(), mesh);
    dsflib::WalkGeometry(dsf, collector);
  } catch (const std::exception& e) {
    mesh = TileMesh();
    mesh.note =
        tile.TileFileName + ": the new DSF cannot be read (" + e.what() + "), no triangles drawn";
    return mesh;
  }
  const auto count = [](std::size_t n) { return Whole(static_cast<double>(n)); };
  mesh.note = tile.TileFileName + ": " + count(mesh.triangles.size() - mesh.otherTerrain) +
              " triangles of the images and " + count(mesh.otherTerrain) +
              " of other terrain in the area drawn, " + count(mesh.belowOnePixel) +
              " below one pixel left out";
  return mesh;
}

std::string PreviewSvg(const Run& run, const PreviewFrame& frame,
                       const std::vector<TileMesh>& meshes) {
  const std::vector<std::string> caption = CaptionLines(run, meshes);
  const double height = frame.height + kCaptionLine * static_cast<double>(caption.size()) + 8;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" baseProfile=\"tiny\" width=\"" +
         Whole(frame.width) + "\" height=\"" + Num(height) + "\" viewBox=\"0 0 " +
         Whole(frame.width) + " " + Num(height) + "\">\n";
  out += "<title>" + Escaped(caption.front()) + "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  DrawTiles(out, run, frame);
  DrawMesh(out, run, meshes);
  DrawGrid(out, run, frame);
  DrawArea(out, run, frame);
  out += "<g id=\"caption\" font-family=\"sans-serif\" fill=\"#000000\">\n";
  for (std::size_t k = 0; k < caption.size(); ++k) {
    DrawText(out, kMargin, frame.height + kCaptionLine * static_cast<double>(k + 1), 13,
             caption[k]);
  }
  out += "</g>\n</svg>\n";
  return out;
}

Preview MakePreview(const Run& run, int longSide) {
  const PreviewFrame frame = MakePreviewFrame(run, longSide);
  std::vector<TileMesh> meshes;
  if (run.job.Method != PlacementMethod::DrapedPoly) {
    for (const DsfTile& tile : run.tiles) meshes.push_back(ReadTileMesh(run, tile, frame));
  }
  return {PreviewSvg(run, frame, meshes), CaptionLines(run, meshes)};
}

}  // namespace veltrana
