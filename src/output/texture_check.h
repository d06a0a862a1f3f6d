#pragma once

#include <string>
#include <vector>

namespace veltrana {

struct Run;

// What a package's textures folder holds of the textures its terrain or polygon files name: each
// one present, readable (a whole PNG or DDS header, and for a DDS its top level's bytes), of the
// job's type and of the job's size.
struct TextureCheck {
  std::string folder;                // <package>/textures
  std::string shownFolder;           // "Custom Scenery/<Scenery>/textures", for messages
  std::string type;                  // "PNG" or "DDS"
  int size = 0;                      // the side in pixels
  int expected = 0;                  // textures named by the package
  int good = 0;                      // of them, present, readable and right
  std::vector<std::string> missing;  // file names, in image order
  std::vector<std::string> wrong;    // "name (why)", in image order
  bool AllInPlace() const { return expected > 0 && good == expected; }
};

// The textures of the run's job: per image (rows south to north, columns west to east) its day
// texture unless a method-1 job is "LIT only", then the night textures when the job has them.
std::vector<std::string> JobTextureNames(const Run& run);

// Looks at every texture of JobTextureNames in the package's textures folder.
TextureCheck CheckPackageTextures(const Run& run);

// One line on the check: "Textures: all 4 present as PNG of 1024 x 1024 pixels" or
// "Textures: 2 of 4 present as PNG of 1024 x 1024 pixels; missing: a.png, b.png; wrong: ...",
// naming at most the first three of each kind.
std::string TextureCheckLine(const TextureCheck& check);

// What the first bytes of a texture file say: its type ("PNG", "DDS" or "" when neither) and
// its size; `complete` is false when the header is cut short (or, for a DDS, when `fileSize`
// is too small for its top level).
struct TextureHeader {
  std::string type;
  int width = 0;
  int height = 0;
  bool complete = false;
};
TextureHeader ReadTextureHeader(const std::string& firstBytes, unsigned long long fileSize);

}  // namespace veltrana
