#include "output/new_dsf_lines.h"

#include <cmath>

#include "dsflib/number_text.h"
#include "model/dsf_text.h"

namespace veltrana {

void NewDsfLines::Vertex(const VertexRecord& v) {
  double values[VertexFieldCount];
  bool numbers = true;
  for (int f = 0; f < VertexFieldCount && numbers; ++f) {
    switch (v.Form(f)) {
      case FieldForm::Computed:
        // Its text has nine decimals and reads back exactly as the value held; a value that is
        // not finite is written as a word that is not a number.
        values[f] = v.Raw(f);
        numbers = std::isfinite(values[f]);
        break;
      case FieldForm::SourceWord:
        // Only the elevation and the normals are ever source words.
        numbers =
            f >= kElevation && f <= kNormalZ &&
            dsflib::ParseReal(Word(text_.Line(v.LineOf(f)), f + 2), values[f]);
        break;
      case FieldForm::Empty:
        numbers = false;
        break;
    }
  }
  if (numbers) {
    converter_.PatchVertex(values, VertexFieldCount);
    return;
  }
  line_.assign("PATCH_VERTEX ");
  AppendFields(line_, v, kLon, kT, text_);
  converter_.Line(line_);
}

}  // namespace veltrana
