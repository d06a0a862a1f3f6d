#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/package_manifest.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(ReadPackageManifest, ListsOnlyFilesARunMayRemove) {
  TempDir dir;
  WriteFile(dir.path() / "veltrana-package.txt",
            "#### header ####\r\n"
            "terrain/Demo_1_1.ter\r\n"
            "\r\n"
            "Earth nav data\\+30-090\\+33-089.dsf\r\n"
            "textures/Demo_1_1.dds\r\n"
            "Textures/Demo_1_2.dds\r\n"
            "../outside.txt\r\n"
            "/etc/passwd\r\n"
            "terrain/../../x\r\n"
            "C:/x.ter\r\n"
            "terrain//a.ter\r\n"
            "./terrain/b.ter\r\n"
            "terrain/\r\n"
            "veltrana-package.txt\r\n"
            "veltrana-package.lock\r\n"
            "polygons/Demo_1_1.pol\n");
  EXPECT_EQ(ReadPackageManifest(dir.str()),
            (std::vector<std::string>{"terrain/Demo_1_1.ter", "Earth nav data/+30-090/+33-089.dsf",
                                      "polygons/Demo_1_1.pol"}));
}

TEST(ReadPackageManifest, AMissingManifestListsNothing) {
  TempDir dir;
  EXPECT_TRUE(ReadPackageManifest(dir.str()).empty());
}

TEST(PackageEntryOf, GivesThePathInsideThePackage) {
  EXPECT_EQ(PackageEntryOf("/x/Custom Scenery/Demo", "/x/Custom Scenery/Demo/terrain/a.ter"),
            "terrain/a.ter");
  EXPECT_EQ(PackageEntryOf("/x/Custom Scenery/Demo", "/x/Custom Scenery/Demo2/terrain/a.ter"), "");
  EXPECT_EQ(PackageEntryOf("/x/Custom Scenery/Demo", "/x/Custom Scenery/Demo"), "");
}

}  // namespace
}  // namespace veltrana
