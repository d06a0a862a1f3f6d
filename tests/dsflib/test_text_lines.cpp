#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsflib/detail/text_lines.h"
#include "dsflib/detail/text_parser.h"
#include "dsflib/dsf_error.h"
#include "dsflib/dsf_to_text.h"

namespace veltrana::dsflib::detail {
namespace {

const std::string kTile =
    "PROPERTY sim/west -122\nPROPERTY sim/east -121\nPROPERTY sim/north 48\nPROPERTY sim/south "
    "47\nTERRAIN_DEF terrain/a.ter\nBEGIN_PATCH 0 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\n"
    "PATCH_VERTEX -121.9 47.1 100 0 0\nPATCH_VERTEX -121.9 47.2 103 0 0\n"
    "PATCH_VERTEX -121.8 47.1 105 0 0\nEND_PRIMITIVE\nEND_PATCH\n";

// The settings lines as the walk over every line finds them: "number: line".
std::vector<std::string> WalkedSettings(std::string_view text) {
  std::vector<std::string> found;
  Lines lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    std::string_view rest = line;
    const std::string_view word = NextWord(rest);
    if (word == "PROPERTY" || word == "DIVISIONS" || word == "HEIGHTS")
      found.push_back(std::to_string(lines.Number()) + ": " + std::string(line));
  }
  return found;
}

std::vector<std::string> SearchedSettings(std::string_view text, std::size_t parts) {
  std::vector<std::string> found;
  SettingLines lines(text, parts);
  std::string_view line;
  std::size_t number = 0;
  while (lines.Next(line, number))
    found.push_back(std::to_string(number) + ": " + std::string(line));
  return found;
}

TEST(SettingLines, FindTheLinesTheWalkOverEveryLineFinds) {
  const struct {
    std::string text;
    std::vector<std::string> found;
  } cases[] = {
      {"PROPERTY a 1\r\nDIVISIONS 4\r\n\r\nHEIGHTS 1 0\r\r\n",
       {"1: PROPERTY a 1", "2: DIVISIONS 4", "4: HEIGHTS 1 0"}},
      {"# DIVISIONS 4\n#PROPERTY a 1\nOBJECT 1 # HEIGHTS 1 0\nDIVISIONS# 4\n", {"4: DIVISIONS"}},
      {"TERRAIN_DEF DIVISIONS 4\nX HEIGHTS 1 0\n\rPROPERTY a 1\nPROPERTY PROPERTY 2\n",
       {"4: PROPERTY PROPERTY 2"}},
      {"PROPERTYX a 1\nDIVISIONS4\nHEIGHTS\r1 0\nXPROPERTY a 1\nPROPERT\n", {}},
      {" \t DIVISIONS 4\n\tPROPERTY a 1\n \n", {"1: DIVISIONS 4", "2: PROPERTY a 1"}},
      {"\n\nDIVISIONS 2\nEND_PATCH\nDIVISIONS 4", {"3: DIVISIONS 2", "5: DIVISIONS 4"}},
      {"HEIGHTS", {"1: HEIGHTS"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WalkedSettings(c.text), c.found) << c.text;
    for (std::size_t parts : {1, 2, 3, 5, 8, 13})
      EXPECT_EQ(SearchedSettings(c.text, parts), c.found) << parts << " parts: " << c.text;
  }
}

// Divisions, the elevation scale (65535 times the HEIGHTS step) and the properties other than the
// tile bounds, or the error.
std::string Outcome(const std::string& text, const TextParseOptions& options) {
  try {
    const DsfFile dsf = TextToDsfWithOptions(text, {}, options);
    std::string outcome = std::to_string(GuessDivisionsAndHeights(dsf).divisions) + " " +
                          std::to_string(dsf.pools16.at(0).scales.at(2).scale);
    for (const auto& [name, value] : dsf.properties)
      if (name.rfind("sim/", 0) != 0) outcome += "; " + name + "=" + value;
    return outcome;
  } catch (const DsfError& e) {
    return e.what();
  }
}

TEST(SettingLines, ConversionReadsTheSettingsOfEveryLineForm) {
  const struct {
    std::string before, after;  // around the tile
    std::string outcome;
  } cases[] = {
      {"PROPERTY a 1\r\nDIVISIONS 4\r\n", "", "4 65535.000000; a=1"},
      {"# DIVISIONS 4\nPROPERTY a 1# PROPERTY b 2\n", "", "8 65535.000000; a=1"},
      {"", "OBJECT_DEF DIVISIONS 4\nOBJECT_DEF x HEIGHTS 2 0\n", "8 65535.000000"},
      {" \t DIVISIONS 4\n\tPROPERTY a 1\n", "HEIGHTS 2 0\n", "4 131070.000000; a=1"},
      {"DIVISIONS 2\nHEIGHTS 4 0\nPROPERTY b 1\n", "PROPERTY a 2\nDIVISIONS 4\nHEIGHTS 2 0",
       "4 131070.000000; b=1; a=2"},
      {"PROPERTYX a 1\n", "", "line 1: unknown line \"PROPERTYX a 1\""},
      {"\r\n\r\nDIVISIONS# 4\n", "", "line 3: DIVISIONS needs 1 fields, found 0"},
      {"end_patch\nHEIGHTS 0 1\n", "", "line 2: HEIGHTS step must be above 0"},
      {"", "PROPERTY sim/west 200\r\n", "line 13: sim/west 200.000000 is out of range"},
  };
  TextParseOptions inline_;
  inline_.workers = 0;
  TextParseOptions threaded;
  threaded.workers = 2;
  threaded.blockBytes = 16;
  threaded.threadedFrom = 0;
  for (const auto& c : cases) {
    const std::string text = c.before + kTile + c.after;
    EXPECT_EQ(Outcome(text, inline_), c.outcome) << text;
    EXPECT_EQ(Outcome(text, threaded), c.outcome) << text;
  }
}

}  // namespace
}  // namespace veltrana::dsflib::detail
