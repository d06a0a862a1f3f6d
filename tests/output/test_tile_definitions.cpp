#include <gtest/gtest.h>

#include <vector>

#include "output/tile_definitions.h"

namespace veltrana {
namespace {

TEST(TileDefinitions, NumbersTheImagesUsedInJobOrder) {
  const TileDefinitions d({false, true, true, false, true, false});
  EXPECT_EQ(d.Images(), (std::vector<std::size_t>{1, 2, 4}));
  EXPECT_EQ(d.Count(), 3u);
  const int expected[] = {-1, 0, 1, -1, 2, -1};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(d.Number(k), expected[k]) << "image " << k;
  EXPECT_EQ(d.Number(6), -1);  // beyond the job's images

  const TileDefinitions none({false, false});
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_EQ(none.Number(0), -1);
}

TEST(DefinitionCountWarning, OnlyForMoreDefinitionsThanXPlaneLoads) {
  struct Case {
    std::size_t used;
    const char* warning;
  };
  for (const Case c :
       {Case{0, ""}, Case{32768, ""},
        Case{32769,
             "Warning: DSF 2 defines 32769 images; X-Plane is known to load at most 32768 "
             "definitions per DSF"},
        Case{40000,
             "Warning: DSF 2 defines 40000 images; X-Plane is known to load at most 32768 "
             "definitions per DSF"}}) {
    // The job has two images more than the tile uses: the count is the tile's.
    std::vector<bool> used(c.used + 2, true);
    used.front() = false;
    used.back() = false;
    const TileDefinitions d(used);
    ASSERT_EQ(d.Count(), c.used);
    EXPECT_EQ(DefinitionCountWarning("2", d.Count()), c.warning) << c.used;
  }
}

}  // namespace
}  // namespace veltrana
