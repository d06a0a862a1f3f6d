#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/ini_text.h"

namespace veltrana {
namespace {

TEST(IniText, TrimsKeysAndValuesWhateverTheSpacing) {
  const IniText ini(
      "[Names]\n"
      "Scenery=KSTF\n"
      "  LonImages   =   4  \n"
      "LatImages\t=\t3\t\n"
      "Empty =\n"
      "Equation = a = b\n");
  EXPECT_EQ(ini.Find("Names", "Scenery"), "KSTF");
  EXPECT_EQ(ini.Find("Names", "LonImages"), "4");
  EXPECT_EQ(ini.Find("Names", "LatImages"), "3");
  EXPECT_EQ(ini.Find("Names", "Empty"), "");
  EXPECT_EQ(ini.Find("Names", "Equation"), "a = b");
  EXPECT_EQ(ini.Find("Names", "Missing"), std::nullopt);
  EXPECT_EQ(ini.Get("Names", "Missing", "fallback"), "fallback");
  EXPECT_EQ(ini.Get("Names", "Empty", "fallback"), "");
}

TEST(IniText, MatchesSectionAndKeyNamesWithoutRegardToCase) {
  const IniText ini("[oThEr]\nLITTEXTURES = yes\n[ Paths ]\n7ZIP = z\n");
  EXPECT_EQ(ini.Find("Other", "LITtextures"), "yes");
  EXPECT_EQ(ini.Find("OTHER", "littextures"), "yes");
  EXPECT_EQ(ini.Find("Paths", "7zip"), "z");
  EXPECT_EQ(ini.Find("Names", "LITtextures"), std::nullopt);  // other section
}

TEST(IniText, RemovesOnePairOfMatchingQuotes) {
  struct Case {
    std::string value;
    std::string read;
  };
  const std::vector<Case> cases = {
      {"\"My Scenery\"", "My Scenery"},
      {"'My Scenery'", "My Scenery"},
      {"\" padded \"", " padded "},
      {"\"\"", ""},
      {"''", ""},
      {"\"", "\""},
      {"'", "'"},
      {"\"mixed'", "\"mixed'"},
      {"\"\"twice\"\"", "\"twice\""},
      {"in\"side\"", "in\"side\""},
      {"  \"trimmed first\"  ", "trimmed first"},
  };
  for (const Case& c : cases) {
    const IniText ini("[S]\nkey = " + c.value + "\n");
    EXPECT_EQ(ini.Find("S", "key"), c.read) << c.value;
  }
}

TEST(IniText, IgnoresLinesBeforeTheFirstSectionEmptyLinesAndComments) {
  const IniText ini(
      "#### header ####\n"
      "Scenery = before\n"
      "\n"
      "[Names]\n"
      "; Scenery = comment\n"
      "\n"
      "not a key line\n"
      "Scenery = inside\n");
  EXPECT_EQ(ini.Find("Names", "Scenery"), "inside");
  EXPECT_EQ(ini.Find("", "Scenery"), std::nullopt);
  EXPECT_EQ(ini.Find("Names", "; Scenery"), std::nullopt);
}

TEST(IniText, ReadsCrLfAndLfAlike) {
  const std::string lf = "[Paths]\nXplane = /x\n[Names]\nScenery = KSTF\n";
  const std::string crlf = "[Paths]\r\nXplane = /x\r\n[Names]\r\nScenery = KSTF\r\n";
  const std::string noFinalEnd = "[Paths]\r\nXplane = /x\r\n[Names]\r\nScenery = KSTF";
  for (const std::string& text : {lf, crlf, noFinalEnd}) {
    const IniText ini(text);
    EXPECT_EQ(ini.Find("Paths", "Xplane"), "/x");
    EXPECT_EQ(ini.Find("Names", "Scenery"), "KSTF");
  }
}

TEST(IniText, SkipsAByteOrderMarkBeforeTheFirstSection) {
  const IniText ini("\xEF\xBB\xBF[Paths]\r\nXplane = /x\r\n");
  EXPECT_EQ(ini.Find("Paths", "Xplane"), "/x");
}

TEST(IniText, TheFirstOfARepeatedKeyCounts) {
  const IniText ini(
      "[Names]\n"
      "Scenery = first\n"
      "SCENERY = second\n"
      "[Other]\n"
      "Scenery = other section\n"
      "[names]\n"
      "Scenery = repeated section\n");
  EXPECT_EQ(ini.Find("Names", "Scenery"), "first");
  EXPECT_EQ(ini.Find("Other", "Scenery"), "other section");
}

TEST(IniText, ManyKeysAreEachFoundWithTheFirstValueInAnyCase) {
  // Every key twice per section (the second time in upper case with another value), and every
  // section twice (the repeat adds keys of its own and repeats the first ones).
  constexpr int kSections = 4;
  constexpr int kKeys = 5000;
  std::string text = "; many keys\n";
  for (int pass = 0; pass < 2; ++pass) {
    for (int s = 0; s < kSections; ++s) {
      const std::string n = std::to_string(s);
      text += pass == 0 ? "[Section" + n + "]\n" : "[ SECTION" + n + " ]\n";
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "Key" + std::to_string(k);
        if (pass == 0) {
          text += key + " = s" + n + "k" + std::to_string(k) + "\n";
          text += "KEY" + std::to_string(k) + " = later\n";
        } else {
          text += key + "=repeated section\n";
          text += "Extra" + std::to_string(k) + " = e" + std::to_string(k) + "\n";
        }
      }
    }
  }
  const IniText ini(text);
  for (int s = 0; s < kSections; ++s) {
    const std::string n = std::to_string(s);
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = std::to_string(k);
      ASSERT_EQ(ini.Find("section" + n, "kEy" + key), "s" + n + "k" + key) << n << "/" << key;
      ASSERT_EQ(ini.Find("SECTION" + n, "extra" + key), "e" + key) << n << "/" << key;
    }
    EXPECT_EQ(ini.Find("Section" + n, "Key" + std::to_string(kKeys)), std::nullopt);
  }
  EXPECT_EQ(ini.Find("Section" + std::to_string(kSections), "Key0"), std::nullopt);
}

TEST(IniText, NamesDifferingOnlyInWhereSectionEndsAndKeyBeginsStayApart) {
  const IniText ini("[ab]\nc = 1\n[a]\nbc = 2\n");
  EXPECT_EQ(ini.Find("ab", "c"), "1");
  EXPECT_EQ(ini.Find("a", "bc"), "2");
  EXPECT_EQ(ini.Find("a", "c"), std::nullopt);
  EXPECT_EQ(ini.Find("ab", "bc"), std::nullopt);
}

TEST(IniText, AnEmptyTextHasNoKeys) {
  EXPECT_EQ(IniText().Find("Paths", "Xplane"), std::nullopt);
  EXPECT_EQ(IniText("").Find("Paths", "Xplane"), std::nullopt);
}

}  // namespace
}  // namespace veltrana
