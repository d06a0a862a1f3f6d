#pragma once

#include <string>
#include <vector>

#include "imagery/image_sources.h"
#include "model/image_grid.h"

namespace veltrana {

// The source with the finest ground resolution: the one the image counts are chosen for and
// whose pixels the chosen area is rounded to.
const SourceInfo& FinestSource(const std::vector<SourceInfo>& sources);

// The grid that "whole pixels" of an area refer to: the finest source's own pixel edges when it
// is in longitude/latitude (and not rotated), else steps of its ground resolution in degrees at
// `latitude`, counted from 0.
struct PixelGrid {
  double lonAnchor = 0.0;
  double lonStep = 0.0;
  double latAnchor = 0.0;
  double latStep = 0.0;
};
PixelGrid PixelGridOf(const SourceInfo& finest, double latitude);

// The sources' outer bounds (the union of their outlines), rounded outward to whole pixels.
Rect OuterBounds(const std::vector<SourceInfo>& sources);

// The largest longitude/latitude rectangle on which every point lies on data of some source,
// rounded inward to whole pixels. It is found on a lattice of at most 512 × 512 cells over the
// outer bounds (cells of the finest pixel size when that is coarser; a cell counts when its
// centre and corners lie on data), so it may fall short of the exact largest rectangle by up to
// one cell a side. Throws ImportError when the sources
// cover no rectangle.
Rect CoveredRect(const std::vector<SourceInfo>& sources);

// Throws ImportError when no source reaches into the area.
void CheckAreaOverlapped(const std::vector<SourceInfo>& sources, const Rect& area);

// Throws ImportError, naming the first point found, when some point of the area (checked on a
// lattice of up to 512 × 512 cells, centres and corners) lies on no source's data.
void CheckAreaCovered(const std::vector<SourceInfo>& sources, const Rect& area);

// The number of images along an extent of `metres` whose pixels (imageSize a side) come
// closest to `resolution` metres: at least 1.
int ChooseImageCount(double metres, int imageSize, double resolution);

// "west -88.643745000, east ..., south ..., north ..."
std::string AreaText(const Rect& area);

}  // namespace veltrana
