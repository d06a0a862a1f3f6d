#include <gtest/gtest.h>

#include "planning/number_text.h"

TEST(Smoke, Formats) { EXPECT_EQ(veltrana::FormatNumber(2.5, 1, 0), "3"); }
