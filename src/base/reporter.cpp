#include "base/reporter.h"

#include <algorithm>
#include <vector>

namespace veltrana {

std::string StatusForm(std::string_view text) {
  // Byte offsets at which each code point starts.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  const std::size_t n = starts.size();
  if (n <= 90) return std::string(text);
  std::string shortened(text.substr(0, starts[44]));
  shortened += "...";
  shortened += text.substr(starts[n - 43]);
  return shortened;
}

void ProgressState::ClampPosition() {
  position_ = std::clamp(position_, 0, std::max(max_, 0));
}

void ProgressState::Reset(int position, int max, int step) {
  position_ = position;
  ClampPosition();
  max_ = max;
  ClampPosition();
  step_ = step;
}

void ProgressState::Step() {
  const long long next = static_cast<long long>(position_) + step_;
  position_ = static_cast<int>(std::clamp<long long>(next, 0, std::max(max_, 0)));
}

int ProgressState::Percent() const {
  if (max_ <= 0) return 0;
  return static_cast<int>(static_cast<long long>(position_) * 100 / max_);
}

}  // namespace veltrana
