#include <gtest/gtest.h>

#include "dsflib/dsf_error.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_samples.h"
#include "dsflib/dsf_writer.h"

namespace veltrana::dsflib {
namespace {

TEST(DsfWriter, EveryAtomAndCommandSurvivesWritingAndReading) {
  const DsfFile dsf = dsftest::EveryFeatureDsf();
  const DsfFile back = ReadDsf(WriteDsf(dsf));
  EXPECT_EQ(back.properties, dsf.properties);
  EXPECT_EQ(back.pools16, dsf.pools16);
  EXPECT_EQ(back.pools32, dsf.pools32);
  EXPECT_EQ(back.rasters, dsf.rasters);
  EXPECT_EQ(back.commands, dsf.commands);
  EXPECT_EQ(back, dsf);
}

TEST(DsfWriter, StartsWithTheCookieAndVersionAndWritesAtomsInTheUsualOrder) {
  const std::string bytes = WriteDsf(dsftest::EveryFeatureDsf());
  EXPECT_EQ(bytes.substr(0, 12), std::string("XPLNEDSF\x01\0\0\0", 12));
  const std::size_t head = bytes.find("DAEH"), defn = bytes.find("NFED"), geod = bytes.find("DOEG"),
                    cmds = bytes.find("SDMC"), dems = bytes.find("SMED");
  EXPECT_EQ(head, 12u);
  EXPECT_LT(head, defn);
  EXPECT_LT(defn, geod);
  EXPECT_LT(geod, cmds);
  EXPECT_LT(cmds, dems);
}

TEST(DsfWriter, RefusesModelsTheFormatCannotHold) {
  DsfFile wide = dsftest::EveryFeatureDsf();
  wide.pools16[0].values[0] = 70000;
  EXPECT_THROW(WriteDsf(wide), DsfError);

  DsfFile longStrip;
  dsftest::Add(longStrip, Op::kStrip, 0, 0, 0, std::vector<std::uint32_t>(256, 1));
  EXPECT_THROW(WriteDsf(longStrip), DsfError);

  DsfFile bigDefinition;
  dsftest::Add(bigDefinition, Op::kDefinition8, 256);
  EXPECT_THROW(WriteDsf(bigDefinition), DsfError);
}

}  // namespace
}  // namespace veltrana::dsflib
