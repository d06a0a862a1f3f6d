#include "ac3d/ac3d_writer.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

#include "ac3d/srtm_elevation.h"
#include "base/errors.h"
#include "base/geo_math.h"
#include "base/number_text.h"
#include "mesh/area_edge.h"
#include "mesh/final_triangles.h"
#include "mesh/geometry.h"
#include "mesh/multi_image.h"
#include "model/run.h"
#include "output/st_normals.h"
#include "output/terrain_files.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

constexpr const char* kMaterials[] = {
    "\"white\" rgb 0.8 0.8 0.8", "\"red\" rgb 1.0 0.0 0.0",      "\"green\" rgb 0.0 1.0 0.0",
    "\"blue\" rgb 0.0 0.0 1.0",  "\"yellow\" rgb 1.0 1.0 0.0",   "\"magenta\" rgb 1.0 0.0 1.0",
    "\"aqua\" rgb 0.0 1.0 1.0",  "\"orange\" rgb 1.0 0.647 0.0", "\"brown\" rgb 0.647 0.165 0.165",
    "\"black\" rgb 0.0 0.0 0.0"};
constexpr const char* kMaterialTail =
    "  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0";

enum Material : int {
  kWhite = 0,
  kRed = 1,
  kGreen = 2,
  kBlue = 3,
  kYellow = 4,
  kOrange = 7,
  kBrown = 8
};

std::string N0(double value) {
  return FormatNumber(value, 1, 0);
}
std::string N0(std::size_t value) {
  return FormatNumber(static_cast<double>(value), 1, 0);
}
std::string N9(double value) {
  return FormatNumber(value, NumberWidth, NumberDecimals);
}

using VertexVisitor = std::function<void(const VertexRecord&)>;

// Writes the objects of one model: positions in metres from the model's origin, heights raised
// by each object's offset.
class Ac3dObjectWriter {
 public:
  Ac3dObjectWriter(const Run& run, TextFileWriter& out)
      : run_(run),
        out_(out),
        lengths_(DegreeLengthsAt((run.grid.AreaSouth + run.grid.AreaNorth) / 2)) {}

  // A debug layer: every three vertices one surface, with fixed texture corners.
  void DebugObject(const char* name, std::size_t count,
                   const std::function<void(const VertexVisitor&)>& forEach, double offset,
                   int material) {
    Header("name \"" + std::string(name) + "\"", "", count);
    forEach([&](const VertexRecord& v) { Vertex(v, offset); });
    Surfaces(count, material, [](std::size_t i, int corner) {
      constexpr const char* kCorners[] = {" 1 0", " 0 1", " 1 1"};
      return N0(i) + kCorners[corner];
    });
    out_.WriteLine("kids 0");
  }

  // Image (c, r) textured with its own image file, S and T as stored.
  void ImageObject(int c, int r, const VertexList& vertices, double offset) {
    // Readers of the format take the texture name between quotes; without them they lose it.
    Header("name \"Image_" + N0(c + 1.0) + "_" + N0(r + 1.0) + "\"",
           "texture \"" + ImageFileName(run_, c, r) + "\"", vertices.size());
    for (const VertexRecord& v : vertices) Vertex(v, offset);
    const DsfText& text = run_.DsfTextLines;
    Surfaces(vertices.size(), kWhite, [&](std::size_t i, int) {
      return N0(i) + " " + vertices[i].Text(kS, text) + " " + vertices[i].Text(kT, text);
    });
    out_.WriteLine("kids 0 ");
  }

 private:
  void Header(const std::string& nameLine, const std::string& textureLine, std::size_t count) {
    out_.WriteLine("OBJECT poly");
    out_.WriteLine(nameLine);
    if (!textureLine.empty()) out_.WriteLine(textureLine);
    out_.WriteLine("numvert " + N0(count));
  }

  void Vertex(const VertexRecord& v, double offset) {
    const double x = (v.Number(kLon) - run_.grid.AC3DOriginLon) * lengths_.lon;
    const double y = (v.Number(kLat) - run_.grid.AC3DOriginLat) * lengths_.lat;
    const double z = v.Number(kElevation);
    // A height still left to the raster sits at the object's own level.
    const std::string zText = z == RasterElevation ? N0(offset) : N9(z + offset);
    out_.WriteLine(N9(x) + " " + N9(y) + " " + zText);
  }

  // One triangle surface per three vertices; `ref` gives the reference line of vertex i, which
  // is corner 0, 1 or 2 of its surface.
  template <typename RefLine>
  void Surfaces(std::size_t count, int material, RefLine ref) {
    out_.WriteLine("numsurf " + N0(count / 3));
    const std::string materialLine = "mat " + N0(static_cast<double>(material));
    for (std::size_t i = 0; i + 2 < count; i += 3) {
      out_.WriteLine("SURF 0x20");
      out_.WriteLine(materialLine);
      out_.WriteLine("refs 3");
      for (int corner = 0; corner < 3; ++corner) out_.WriteLine(ref(i + corner, corner));
    }
  }

  const Run& run_;
  TextFileWriter& out_;
  DegreeLengths lengths_;
};

std::size_t VertexCount(const std::vector<VertexList>& groups) {
  std::size_t count = 0;
  for (const auto& group : groups) count += group.size();
  return count;
}

bool IsPoint(const VertexRecord& v) {
  return v.Number(kLon) != NoPoint;
}

// The real points of the edge records, leaving out any NoPoint slot.
std::size_t PointCount(const std::vector<VertexList>& groups) {
  std::size_t count = 0;
  for (const auto& group : groups) {
    for (const VertexRecord& v : group) count += IsPoint(v) ? 1 : 0;
  }
  return count;
}

std::function<void(const VertexVisitor&)> EachPoint(const std::vector<VertexList>& groups) {
  return [&groups](const VertexVisitor& visit) {
    for (const auto& group : groups) {
      for (const VertexRecord& v : group) {
        if (IsPoint(v)) visit(v);
      }
    }
  };
}

std::function<void(const VertexVisitor&)> Each(const VertexList& vertices) {
  return [&vertices](const VertexVisitor& visit) {
    for (const VertexRecord& v : vertices) visit(v);
  };
}

std::function<void(const VertexVisitor&)> Each(const std::vector<VertexList>& groups) {
  return [&groups](const VertexVisitor& visit) {
    for (const auto& group : groups) {
      for (const VertexRecord& v : group) visit(v);
    }
  };
}

}  // namespace

std::string Ac3dFileName(const Run& run) {
  return run.job.Scenery + "_DSF" + run.TileNumberText() + "_AC3D.ac";
}

void WriteAc3dFile(Run& run) {
  const std::string n = run.TileNumberText();
  run.report.Log("Writing AC3D file " + n, true);
  const std::string fileName = Ac3dFileName(run);
  TextFileWriter out(fileName);
  run.report.Log("AC3D file " + n + " = " + fileName, true);

  const MeshRecords& mesh = run.mesh;
  const ImageGrid& g = run.grid;
  const bool debug = run.flags.DebugOutputMode;
  const double base = debug ? 6000.0 : 0.0;
  const std::size_t images = static_cast<std::size_t>(g.LonImages) * g.LatImages;
  std::size_t debugObjects = 0;
  if (debug) debugObjects = mesh.GoodTris.empty() ? 5 : 6;

  out.WriteLine("AC3Db");
  for (const char* material : kMaterials) {
    out.WriteLine(std::string("MATERIAL ") + material + kMaterialTail);
  }
  out.WriteLine("OBJECT world");
  out.WriteLine("kids " + N0(images + debugObjects));

  Ac3dObjectWriter objects(run, out);
  if (debug) {
    objects.DebugObject("PlanePoints", mesh.PlanePoints.size(), Each(mesh.PlanePoints), -6000,
                        kBlue);
    objects.DebugObject("BadTris", mesh.BadTris.size(), Each(mesh.BadTris), -3000, kBrown);
    if (!mesh.GoodTris.empty()) {
      objects.DebugObject("GoodTris", mesh.GoodTris.size(), Each(mesh.GoodTris), 0, kGreen);
    }
    objects.DebugObject("NewGoodTris", VertexCount(mesh.NewGoodTris), Each(mesh.NewGoodTris), 0,
                        kYellow);
    objects.DebugObject("BadEdgeTris", mesh.BadEdgeTris.size(), Each(mesh.BadEdgeTris), 3000, kRed);
    objects.DebugObject("GoodEdgeTris", PointCount(mesh.GoodEdgeTris), EachPoint(mesh.GoodEdgeTris),
                        base, kOrange);
  }
  const VertexList none;
  for (int r = 0; r < g.LatImages; ++r) {
    for (int c = 0; c < g.LonImages; ++c) {
      const std::size_t index = static_cast<std::size_t>(r) * g.LonImages + c;
      const auto& group = index < mesh.FinalGoodTris.size() ? mesh.FinalGoodTris[index] : none;
      objects.ImageObject(c, r, group, base);
    }
  }
  out.Commit();
}

}  // namespace veltrana
