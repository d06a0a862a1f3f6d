#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/reporter.h"
#include "model/image_grid.h"

namespace veltrana::testing {

// Records every call a stage makes on its reporter.
class RecordingReporter : public Reporter {
 public:
  struct Line {
    std::string text;
    bool toStatus = false;
    bool operator==(const Line&) const = default;
  };
  void Log(const std::string& text, bool toStatus) override { lines.push_back({text, toStatus}); }
  void ResetProgress(int position, int max, int step) override {
    resets.push_back({position, max, step});
    progress.Reset(position, max, step);
  }
  void StepProgress() override {
    ++steps;
    progress.Step();
  }
  std::vector<std::string> Texts() const;
  // Every call as text, one per line, in the order made within each kind: the log lines, the
  // progress resets, then the step count.
  std::string Transcript() const;

  std::vector<Line> lines;
  std::vector<std::vector<int>> resets;
  int steps = 0;
  ProgressState progress;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Makes `folder` the working folder for the object's lifetime.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::filesystem::path& folder);
  ~ScopedWorkingFolder();

 private:
  std::filesystem::path previous_;
};

// The converter text of a small synthetic tile over 0..1 × 0..1: terrain in triangle lists,
// strips and fans, water and overlay patches, and `extraLines` lines of objects and the like.
std::string SyntheticTileText(int cellsPerSide, int extraLines = 300);

// The lines of a text whose lines end with CR LF, as the writers write them.
std::vector<std::string> CrLfLines(const std::string& text);

// Creates the file (and its folders) with exactly these bytes.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::filesystem::path& folder);

// Writes an executable shell script with the given body (after "#!/bin/sh"); returns its path.
std::string WriteScript(const std::filesystem::path& path, const std::string& body);

// Sets an environment variable (the stand-in converter's switches) while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

// Lays out `root` as the repository root is laid out for the demo: a copy of examples/demo
// (without a package that a demo run left there) and `converter` where the demo job names it.
void CopyDemo(const std::filesystem::path& root, const std::string& converter);

// Whether the 7-Zip program that the demo job and the packing tests name is installed.
bool HasSevenZip();

// A DSF file's text and raster layers, as the converter's --dsf2text gives them (unpacked first
// when it is 7z-packed); the rasters by the name the text gives each one's file.
struct DecodedDsf {
  std::string text;
  std::map<std::string, std::string> rasters;
};
DecodedDsf DecodeDsfFile(const std::filesystem::path& path);

// Converts the text file work/src.txt with `converter` and installs the DSF 7z-packed, as X-Plane
// 10 to 12 ship their tiles, as folder/+33-089.dsf (work keeps the DSF and its archive). Throws
// std::runtime_error naming the command that failed.
void InstallPackedTile(const std::string& converter, const std::filesystem::path& work,
                       const std::filesystem::path& folder);

// The converter text of a DSF file (unpacked first when it is a 7z archive), as the project's DSF
// library prints it: what a real DSF written by a run says.
std::string DsfFileText(const std::filesystem::path& path);

// The definitions of one kind in a DSF text ("TERRAIN_DEF", "POLYGON_DEF") and every use of them:
// each patch or polygon ("BEGIN_PATCH", "BEGIN_POLYGON") with its definition index and the
// longitude and latitude of each of its points ("PATCH_VERTEX", "POLYGON_POINT").
struct DefinitionUse {
  int index = -1;
  std::vector<std::pair<double, double>> points;
};
struct DefinitionUses {
  std::vector<std::string> definitions;
  std::vector<DefinitionUse> uses;
};
DefinitionUses ReadDefinitionUses(const std::string& text, const std::string& definition,
                                  const std::string& begin, const std::string& point);

// Jobs over the two tiles west and east of -88 (latitudes 33 to 34), with an 8 × 2 grid of
// 0.125° × 0.25° images from latitude 33.25: once with a column across the tiles' edge, once with
// the edge between two columns.
struct TwoTileGrid {
  const char* name;
  const char* west;
  const char* east;
  int lastWestColumn;   // the tile west of -88 takes columns 0 .. this one
  int firstEastColumn;  // the tile east of it, this one .. 7
};
inline constexpr TwoTileGrid kTwoTileGrids[] = {
    {"a column across the edge", "-88.4375", "-87.4375", 3, 3},
    {"the edge between two columns", "-88.5", "-87.5", 3, 4}};

// The images that tile `east` (0 the western tile, 1 the eastern) of such a job takes, in job
// order: its DSF's file name, the definition line of each ("<kind> <folder>/Demo_<x>_<y>.<ext>",
// e.g. "TERRAIN_DEF terrain/" and ".ter") and its bounds.
struct TileImages {
  std::string file;
  std::vector<std::string> definitions;
  std::vector<Rect> bounds;
};
TileImages ImagesOfTile(const TwoTileGrid& grid, int east, const std::string& definitionStart,
                        const std::string& extension);

}  // namespace veltrana::testing
