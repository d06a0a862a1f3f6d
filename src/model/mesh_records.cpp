#include "model/mesh_records.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "base/number_text.h"
#include "model/dsf_text.h"

namespace veltrana {

double VertexRecord::Number(int field) const {
  const double v = raw_[field];
  if (!std::isfinite(v)) return 0.0;  // "", "Nan", "+Inf" (an empty field holds a NaN)
  return v + 0.0;
}

std::string VertexRecord::Text(int field, const DsfText& text) const {
  std::string out;
  AppendText(out, field, text);
  return out;
}

void VertexRecord::AppendText(std::string& out, int field, const DsfText& text) const {
  switch (Form(field)) {
    case FieldForm::Computed:
      AppendNumber(out, raw_[field], NumberWidth, NumberDecimals);
      break;
    case FieldForm::SourceWord:
      out += Word(text.Line(LineOf(field)), field + 2);
      break;
    case FieldForm::Empty:
      break;
  }
}

double ComputedFieldValue(double value) {
  if (!std::isfinite(value)) return value;
  // The text holds k = |value| x 10^9 rounded half away from zero, and reading it back gives
  // k / 10^9. The scaled value is within half an ulp of the exact product, so away from a half
  // (and below 2^50, where k / 10^9 reads back exactly) rounding it gives k without the text.
  const double scaled = std::fabs(value) * 1e9;
  if (scaled < 0x1p50) {
    // Below 2^52 and not negative, truncating to an integer is the floor, and exact.
    const double whole = static_cast<double>(static_cast<std::uint64_t>(scaled));
    const double fraction = scaled - whole;  // exact
    if (std::fabs(fraction - 0.5) > scaled * 0x1p-50 + 0x1p-60) {
      const double k = fraction > 0.5 ? whole + 1 : whole;
      const double magnitude = k / 1e9;
      return std::signbit(value) ? -magnitude : magnitude;
    }
  }
  const std::string text = FormatNumber(value, NumberWidth, NumberDecimals);
  const double parsed = ParseNumberStatus(text).value;
  return (parsed == 0.0 && text[0] == '-') ? -0.0 : parsed;
}

void VertexRecord::SetComputed(int field, double value) {
  ClearWordMark(field);
  raw_[field] = PlainNaN(ComputedFieldValue(value));
}

void VertexRecord::SetSourceWord(int field, std::uint32_t line, double parsedValue) {
  if (field == kElevation) {
    if (line > kMaxElevationLine) throw std::length_error("DSF text line number too large");
    elevationLine_ = line | kElevationWord;
  } else if (field == kNormalX || field == kNormalZ) {
    if (line > kMaxNormalLine) throw std::length_error("DSF text line number too large");
    const int other = field == kNormalX ? kNormalZ : kNormalX;
    if (Form(other) == FieldForm::SourceWord && LineOf(other) != line) {
      throw std::logic_error("the normals' source words come from two DSF lines");
    }
    normalLine_ = (normalLine_ & (kNormalXWord | kNormalZWord)) | line |
                  (field == kNormalX ? kNormalXWord : kNormalZWord);
  } else {
    throw std::logic_error("only the elevation and the normals are source words");
  }
  raw_[field] = PlainNaN(parsedValue);
}

void VertexRecord::CopyField(int field, const VertexRecord& from) {
  if (from.Form(field) == FieldForm::SourceWord) {
    SetSourceWord(field, from.LineOf(field), from.raw_[field]);
  } else {
    ClearWordMark(field);
    raw_[field] = from.raw_[field];
  }
}

std::string JoinFields(const VertexRecord& v, int first, int last, const DsfText& text) {
  std::string line;
  AppendFields(line, v, first, last, text);
  return line;
}

void AppendFields(std::string& out, const VertexRecord& v, int first, int last,
                  const DsfText& text) {
  // The fields are written into a buffer on the stack and appended at once; a field that does
  // not fit, or a number that only AppendNumber can write, sends the whole line the slow way.
  constexpr std::size_t kRoom = 256;
  char buffer[kRoom];
  char* p = buffer;
  // Source words mostly share one DSF line: its words are found once.
  std::uint32_t wordsLine = 0;
  std::array<std::string_view, 6> words{};
  bool haveWords = false;
  for (int f = first; f <= last; ++f) {
    if (static_cast<std::size_t>(buffer + kRoom - p) < MaxCoordinateNumber + 1u) break;
    if (f > first) *p++ = ' ';
    const FieldForm form = v.Form(f);
    if (form == FieldForm::Computed) {
      p = WriteCoordinateNumber(p, v.Raw(f));
      if (p == nullptr) break;
    } else if (form == FieldForm::SourceWord) {
      const std::uint32_t line = v.LineOf(f);
      if (!haveWords || line != wordsLine) {
        words = FirstWords<6>(text.Line(line));
        wordsLine = line;
        haveWords = true;
      }
      const std::string_view word = words[f + 1];  // word f + 2, counted from 1
      if (word.size() > static_cast<std::size_t>(buffer + kRoom - p)) {
        p = nullptr;
        break;
      }
      if (!word.empty()) std::memcpy(p, word.data(), word.size());  // a missing word has no data
      p += word.size();
    }
    if (f == last) {
      out.append(buffer, static_cast<std::size_t>(p - buffer));
      return;
    }
  }
  for (int f = first; f <= last; ++f) {
    if (f > first) out.push_back(' ');
    v.AppendText(out, f, text);
  }
}

void MeshRecords::Clear() {
  *this = MeshRecords{};
}

void MeshRecords::ClearAllButDebugText() {
  std::string debugText = std::move(TriArrayDebugText);
  Clear();
  TriArrayDebugText = std::move(debugText);
}

}  // namespace veltrana
