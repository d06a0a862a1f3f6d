#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/geometry.h"
#include "model/run.h"

namespace veltrana::testing {

// Records every reporter call in order, so log lines and progress calls can be compared as one
// sequence.
class EventReporter : public Reporter {
 public:
  void Log(const std::string& text, bool toStatus) override {
    events.push_back((toStatus ? "log+status: " : "log: ") + text);
  }
  void ResetProgress(int position, int max, int step) override {
    events.push_back("reset " + std::to_string(position) + " " + std::to_string(max) + " " +
                     std::to_string(step));
  }
  void StepProgress() override { events.push_back("step"); }
  std::vector<std::string> Logs() const;
  std::vector<std::string> events;
};

// A run over `grid`'s area with one tile, reporting to an EventReporter.
struct StageRun {
  StageRun(const ImageGrid& grid, XPlaneVersion version, RunFlags flags);
  std::atomic<bool> cancel{false};
  EventReporter report;
  Run run;
};

// A captured mesh made up deterministically: triangles (each vertex written on its own line, so a
// shared position may be spelled differently per triangle) on a jittered grid around the area,
// some vertices snapped onto `snapX` / `snapY` lines (image and area edges), mixed raster
// elevations when asked, and a few large triangles enclosing the whole area or a corner of it.
struct RandomMeshOptions {
  std::uint64_t seed = 1;
  int cellsX = 30;
  int cellsY = 30;
  double margin = 0.02;  // the mesh reaches this far beyond the area
  std::vector<double> snapX;
  std::vector<double> snapY;
  bool rasterElevations = false;
  bool enclosingTriangles = true;
};
std::string RandomMeshText(const Rect& area, const RandomMeshOptions& options);

// Reads `text` into the run and captures and sorts it; the reporter is emptied afterwards.
void CaptureAndSort(StageRun& s, const std::string& text);

// A vertex record with just a position (longitude and latitude as computed fields).
VertexRecord VertexAt(double x, double y);

// Twice the signed area (positive counter-clockwise) of three records' positions as numbers.
double TwiceSignedArea(const VertexRecord& a, const VertexRecord& b, const VertexRecord& c);
// The perimeter of triangle a, b, c in degrees: the scale of an area check's tolerance.
double Perimeter(const VertexRecord& a, const VertexRecord& b, const VertexRecord& c);

}  // namespace veltrana::testing
