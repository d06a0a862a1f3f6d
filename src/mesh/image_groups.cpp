/*
 * Turns per-image vertex lists into text lines and commits the file after the last one.
 */
#include "mesh/image_groups.h"

#include "base/number_text.h"
#include "model/dsf_text.h"
#include "platform/text_file_writer.h"

namespace veltrana {

std::string ImageHeaderLine(int c, int r) {
  // The first of the five spaces ends the row number; the others end the four empty fields.
  return "Image " + FormatNumber(c + 1, 1, 0) + " " + FormatNumber(r + 1, 1, 0) + "     ";
}

std::string EntryLine(const VertexRecord& v, const DsfText& text) {
  std::string line;
  for (int f = 0; f < VertexFieldCount; ++f) {
    line += v.Text(f, text);
    line.push_back(' ');
  }
  return line;
}

void WriteImageGroupsFile(const std::string& path, const std::vector<VertexList>& groups,
                          const ImageGrid& grid, const DsfText& text) {
  TextFileWriter out(path);
  if (!groups.empty()) {
    for (int r = 0; r < grid.LatImages; ++r) {
      for (int c = 0; c < grid.LonImages; ++c) {
        out.WriteLine(ImageHeaderLine(c, r));
        // Groups run row by row: with 4 columns, image (1, 2) is group 2 * 4 + 1 = 9.
        const std::size_t g = static_cast<std::size_t>(r) * grid.LonImages + c;
        // Images past the end of the list still keep their header.
        if (g >= groups.size()) continue;
        for (const VertexRecord& v : groups[g]) out.WriteLine(EntryLine(v, text));
      }
    }
  }
  out.Commit();
}

}  // namespace veltrana
