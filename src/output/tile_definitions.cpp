#include "output/tile_definitions.h"

#include "base/number_text.h"

namespace veltrana {

TileDefinitions::TileDefinitions(const std::vector<bool>& used) : numbers_(used.size(), -1) {
  for (std::size_t k = 0; k < used.size(); ++k) {
    if (!used[k]) continue;
    numbers_[k] = static_cast<int>(images_.size());
    images_.push_back(k);
  }
}

int TileDefinitions::Number(std::size_t k) const {
  return k < numbers_.size() ? numbers_[k] : -1;
}

std::string DefinitionCountWarning(const std::string& tileNumber, std::size_t images) {
  if (images <= kDefinitionsPerDsf) return {};
  return "Warning: DSF " + tileNumber + " defines " +
         FormatNumber(static_cast<double>(images), 1, 0) +
         " images; X-Plane is known to load at most " +
         FormatNumber(static_cast<double>(kDefinitionsPerDsf), 1, 0) + " definitions per DSF";
}

}  // namespace veltrana
