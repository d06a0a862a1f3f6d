#pragma once

#include <string>
#include <vector>

#include "model/image_grid.h"
#include "model/mesh_records.h"

namespace veltrana {

class DsfText;

// The debug form of an entry of a per-image list: each of the seven fields followed by one space.
// The header entry of image (c, r) is "Image", c + 1, r + 1 and four empty fields.
std::string ImageHeaderLine(int c, int r);
std::string EntryLine(const VertexRecord& v, const DsfText& text);

// Writes a per-image list (NewGoodTris, FinalGoodTris) as its debug file: every image's header
// entry in grid order, each followed by the image's entries. Nothing is written for a list
// without groups.
void WriteImageGroupsFile(const std::string& path, const std::vector<VertexList>& groups,
                          const ImageGrid& grid, const DsfText& text);

}  // namespace veltrana
