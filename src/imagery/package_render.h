#pragma once

#include <string>
#include <vector>

#include "imagery/texture_files.h"
#include "model/image_grid.h"

namespace veltrana {

struct Run;

// The picture's long side in pixels unless the user asks for another.
inline constexpr int kRenderLongSide = 2048;
// Around the job's area the picture shows this share of the area's longer side on every side.
inline constexpr double kRenderMargin = 0.03;
// An image whose brightness correlates less than this with its photos does not match them: a
// texture turned over, swapped with another or missing correlates near or below 0, a faithful
// one above 0.9 even after DXT compression and resampling.
inline constexpr double kPhotoAgreementThreshold = 0.8;

// The picture's grid on the ground: north up, square pixels on the ground (a pixel's width in
// degrees of longitude is its height in degrees of latitude divided by the cosine of the middle
// latitude). (west, north) is the outer corner of the top-left pixel.
struct RenderFrame {
  double west = 0.0;
  double north = 0.0;
  double pixelLon = 1.0;  // degrees of longitude per pixel
  double pixelLat = 1.0;  // degrees of latitude per pixel
  int width = 0;
  int height = 0;
  double X(double lon) const { return (lon - west) / pixelLon; }
  double Y(double lat) const { return (north - lat) / pixelLat; }
  Rect Bounds() const { return {west, west + width * pixelLon, north - height * pixelLat, north}; }
};

// The frame over `area` with its margin, `longSide` pixels on its longer side.
RenderFrame MakeRenderFrame(const Rect& area, int longSide = kRenderLongSide);

// The world file of the picture (as GIS tools read it beside a PNG): pixel width, 0, 0, minus
// the pixel height, and the centre of the top-left pixel, in degrees, one per line (CR LF).
std::string WorldFileText(const RenderFrame& frame);

// The colours the picture uses besides the textures.
inline constexpr unsigned char kBackground[3] = {16, 40, 72};       // no terrain at all
inline constexpr unsigned char kMissingTexture[3] = {255, 0, 255};  // the terrain's texture fails

// The grey in which terrain of `name` that is not the package's own is drawn: the same name
// always the same shade, water darker than land.
unsigned char GroundShade(const std::string& name);

// The package drawn from above as X-Plane will draw it, and what was found on the way.
struct PackagePicture {
  RenderFrame frame;
  RgbaImage image;  // opaque, rows from the top (north)
  // Per pixel 1 where the package's own terrain or polygon (textured or magenta) was drawn last,
  // 0 where other terrain or nothing.
  std::vector<unsigned char> own;
  std::vector<std::string> lines;  // per tile what was drawn, then one per failing texture
  std::vector<std::string> missingTextures;  // the textures drawn in kMissingTexture, by path
};

// Draws a prepared run's package (run.grid and run.tiles set by PrepareRun): per tile the new
// DSF's terrain patches (method 1), each textured through its .ter file's base texture with the
// S and T of its vertices, or the overlay DSF's draped polygons over the source DSF's terrain
// (method 2) through their .pol files; other terrain in grey shades by type. Rows are shared out
// among `workers`; the picture does not depend on their number. A tile without a package DSF, a
// texture missing or unreadable, is said in `lines` and never throws.
PackagePicture RenderPackage(const Run& run, int longSide = kRenderLongSide, int workers = 1);

// Writes the picture as a PNG and its world file (the PNG's path with ".pgw" for its extension),
// each under a temporary name renamed into place. Throws IoError naming the path.
void WritePackagePicture(const PackagePicture& picture, const std::string& pngPath);

// The picture as PNG bytes (RGB).
std::string EncodePng(const RgbaImage& image);

// How one image of the job agrees with its photos.
struct ImageAgreement {
  std::string label;  // "2,1": its column and row numbers as its file name gives them
  std::string name;   // its texture's file name
  bool skipped = false;
  std::string why;         // when skipped
  double agreement = 0.0;  // correlation of brightness over its footprint
};

// The photo check of a picture against the warped photos (RGBA on the picture's own grid, alpha
// 0 where no source lies): per image of the job, in image order, the correlation of the two
// pictures' brightness over the pixels of its footprint that the photos cover and the package's
// own terrain or polygons hold (water or other terrain that the package keeps there is X-Plane's
// own and left out), averaged in blocks of about two texture pixels (the texture holds no finer
// detail than its pixels). An image that the photos cover less than half of, whose footprint holds
// less than a tenth of the package's own terrain, or where the photos are of one brightness, is
// skipped.
std::vector<ImageAgreement> CompareWithPhotos(const Run& run, const PackagePicture& picture,
                                              const RgbaImage& photos);

// The lines that tell the check: one per image, then the closing line.
struct PhotoCheckReport {
  std::vector<std::string> lines;
  bool passed = true;
};
PhotoCheckReport PhotoCheckLines(const std::vector<ImageAgreement>& images);

// Warps the sources (paths as `images` takes them) onto the picture's grid. Throws ImportError
// naming a source that cannot be read.
RgbaImage WarpPhotos(const std::vector<std::string>& sources, const RenderFrame& frame);

}  // namespace veltrana
