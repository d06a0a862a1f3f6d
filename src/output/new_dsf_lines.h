#pragma once

#include <string>
#include <string_view>

#include "dsflib/text_to_dsf.h"
#include "model/mesh_records.h"

namespace veltrana {

class DsfText;

// Where the new DSF's lines go when the program builds the DSF itself: straight to the
// converter, line by line, with no text written. A vertex whose every field is a number goes as
// its numbers (each as the converter reads its text); any other as its text, so that the
// converter meets it as it would in the text.
class NewDsfLines {
 public:
  NewDsfLines(dsflib::TextLineConverter& converter, const DsfText& text)
      : converter_(converter), text_(text) {}

  void WriteLine(std::string_view line) { converter_.Line(line); }
  // Lines each ended by LF (a CR before it is dropped).
  void WriteRaw(std::string_view bytes) { converter_.Lines(bytes); }
  // A new patch's line, and a vertex of its as "PATCH_VERTEX" and its seven fields.
  void Line(std::string_view line) { converter_.Line(line); }
  void Vertex(const VertexRecord& v);

 private:
  dsflib::TextLineConverter& converter_;
  const DsfText& text_;
  std::string line_;
};

}  // namespace veltrana
