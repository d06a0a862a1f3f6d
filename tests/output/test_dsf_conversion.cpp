#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "dsflib/dsf_writer.h"
#include "dsflib/text_to_dsf.h"
#include "output/dsf_conversion.h"
#include "platform/process_runner.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::ReadFile;
using testing::RunFixture;
using testing::TempDir;
using testing::WriteFile;

const std::string kText =
    "I\n800\nDSF2TEXT\n\nPROPERTY sim/planet earth\nPROPERTY sim/overlay 1\n"
    "PROPERTY sim/west -89\nPROPERTY sim/east -88\nPROPERTY sim/north 34\n"
    "PROPERTY sim/south 33\n# Result code: 0\n";

std::string SoundDsf() {
  return dsflib::WriteDsf(dsflib::TextToDsf(kText, [](const std::string& path) -> std::string {
    throw std::runtime_error("no side file " + path);
  }));
}

TEST(DsfFileProblem, OnlyASoundDsfPasses) {
  TempDir dir;
  const std::string sound = SoundDsf();
  std::string flipped = sound;
  flipped[flipped.size() / 2] ^= 0x55;
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;  // a part of the expected text; nullptr when sound
  };
  for (const Case& c :
       {Case{"sound", sound, nullptr}, Case{"cut", sound.substr(0, sound.size() - 1), "MD5"},
        Case{"flipped", flipped, "MD5"}, Case{"text", "XPLNEDSF" + kText, "MD5"},
        Case{"empty", "", "XPLNEDSF"},
        Case{"archive", std::string("7z\xBC\xAF\x27\x1C", 6) + "junk", ""}}) {
    const fs::path path = dir.path() / c.name;
    WriteFile(path, c.bytes);
    const auto problem = DsfFileProblem(path.string());
    if (c.problem == nullptr) {
      EXPECT_FALSE(problem.has_value()) << c.name << ": " << *problem;
    } else {
      ASSERT_TRUE(problem.has_value()) << c.name;
      EXPECT_NE(problem->find(c.problem), std::string::npos) << c.name << ": " << *problem;
    }
  }
  EXPECT_EQ(DsfFileProblem((dir.path() / "missing").string()), "there is no file");
}

struct ConversionFixture : RunFixture {
  explicit ConversionFixture(const TempDir& dir)
      : RunFixture({0, 10, 0, 10}, {}, {}, ToolPaths{"", VELTRANA_STANDIN_DSFTOOL, "/usr/bin/7zz"}),
        text((dir.path() / "new.txt").string()),
        target((dir.path() / "pkg" / "+33-089.dsf").string()) {
    WriteFile(text, kText);
    WriteFile(target, "the previous run's DSF");
  }
  std::string text;
  std::string target;
};

TEST(ConvertTextToDsf, ASoundDsfIsPutInPlacePackedOrNot) {
  for (const bool pack : {false, true}) {
    if (pack && !fs::exists("/usr/bin/7zz")) GTEST_SKIP() << "7-Zip is not installed";
    TempDir dir;
    ConversionFixture f(dir);
    const DsfConversion result = ConvertTextToDsf(f.run, f.text, f.target, pack);
    ASSERT_TRUE(result.Ok()) << result.reason;
    EXPECT_EQ(DsfFileProblem(f.target), std::nullopt);
    EXPECT_EQ(ReadFile(f.target).substr(0, 2), pack ? "7z" : "XP");
    EXPECT_EQ(Listing(dir.path() / "pkg"), std::vector<std::string>{"+33-089.dsf"});
  }
}

// The progress bar moves while the converter and 7-Zip run, however long they take, and the
// status line says when packing begins; a DSF the program built itself moves it the same way.
TEST(ConvertTextToDsf, TheProgressBarMovesWhileConvertingAndPacking) {
  if (!fs::exists("/usr/bin/7zz")) GTEST_SKIP() << "7-Zip is not installed";
  const std::string packing = "Packing new DSF 1 with 7-Zip";
  const testing::RecordingReporter::Line packingLine{packing, true};
  {
    TempDir dir;
    ConversionFixture f(dir);
    const std::string slowZip = "sleep 0.5\nexec /usr/bin/7zz \"$@\"";
    f.run.paths.SevenZipPath = testing::WriteScript(dir.path() / "7z-slow", slowZip);
    const testing::ScopedEnv env("VELTRANA_STANDIN_DELAY_MS", "500");
    ASSERT_TRUE(ConvertTextToDsf(f.run, f.text, f.target, true, packing).Ok());
    // Two long steps, each with its bar from 0: the conversion, then the packing.
    ASSERT_EQ(f.report.resets.size(), 2u);
    EXPECT_GE(f.report.steps, 4);
    EXPECT_EQ(f.report.lines.back(), packingLine);
  }
  {
    TempDir dir;
    ConversionFixture f(dir);
    const std::string slowZip = "sleep 0.5\nexec /usr/bin/7zz \"$@\"";
    f.run.paths.SevenZipPath = testing::WriteScript(dir.path() / "7z-slow", slowZip);
    const dsflib::DsfFile model =
        dsflib::TextToDsf(kText, [](const std::string& path) -> std::string {
          throw std::runtime_error("no side file " + path);
        });
    ASSERT_TRUE(PlaceOwnDsf(f.run, model, f.target, true, packing).Ok());
    EXPECT_GE(f.report.steps, 2);
    EXPECT_EQ(f.report.lines.back(), packingLine);
    EXPECT_EQ(ReadFile(f.target).substr(0, 2), "7z");
    EXPECT_EQ(DsfFileProblem(f.target), std::nullopt);
  }
}

TEST(ConvertTextToDsf, AFailureAtAnyStepLeavesTheTargetAsItWas) {
  struct Case {
    const char* variable;
    const char* value;
    const char* sevenZip;  // a script body, or nullptr for the real 7-Zip
    DsfConversion::Step step;
    const char* reason;  // the start of the expected reason
  };
  for (const Case& c :
       {Case{"VELTRANA_STANDIN_FAIL", "-text2dsf", nullptr, DsfConversion::Step::Convert,
             "the converter exited with status 3"},
        Case{"VELTRANA_STANDIN_CRASH", "-text2dsf", nullptr, DsfConversion::Step::Convert,
             "the converter exited with status 134"},
        Case{"VELTRANA_STANDIN_CUT", "60:-text2dsf", nullptr, DsfConversion::Step::Convert,
             "the converter exited with status 0, but its DSF is not sound: "},
        Case{nullptr, nullptr, "exit 2", DsfConversion::Step::Pack, "7-Zip exited with status 2"},
        Case{nullptr, nullptr, "printf '7z\\274\\257\\047\\034junk' > \"$3\"",
             DsfConversion::Step::Pack,
             "7-Zip exited with status 0, but its archive is not sound: "}}) {
    TempDir dir;
    ConversionFixture f(dir);
    if (c.sevenZip != nullptr)
      f.run.paths.SevenZipPath = testing::WriteScript(dir.path() / "7z-standin", c.sevenZip);
    const testing::ScopedEnv env(c.variable != nullptr ? c.variable : "VELTRANA_UNUSED", c.value);
    const DsfConversion result = ConvertTextToDsf(f.run, f.text, f.target, true);
    EXPECT_EQ(result.failed, c.step) << c.reason;
    EXPECT_EQ(result.reason.rfind(c.reason, 0), 0u) << result.reason;
    EXPECT_EQ(ReadFile(f.target), "the previous run's DSF") << c.reason;
    EXPECT_EQ(Listing(dir.path() / "pkg"), std::vector<std::string>{"+33-089.dsf"}) << c.reason;
  }
}

// Made inside the program, the DSF's archive must unpack to exactly the bytes that were packed.
TEST(ConvertTextToDsf, TheOwnConvertersArchiveMustHoldTheDsfItMade) {
  if (!fs::exists("/usr/bin/7zz")) GTEST_SKIP() << "7-Zip is not installed";
  struct Case {
    const char* sevenZip;  // a script body; $3 is the archive, $4 the DSF
    const char* problem;   // nullptr when sound
  };
  for (const Case& c :
       {Case{"exec /usr/bin/7zz \"$@\"", nullptr},
        Case{"cp \"$4\" \"$4.x\" && printf Z | dd of=\"$4.x\" bs=1 seek=200 conv=notrunc "
             "2>/dev/null && /usr/bin/7zz a \"$3\" \"$4.x\" > /dev/null",
             "it does not unpack to the DSF that was packed"},
        Case{"cp \"$4\" \"$3\"", "it is not a 7z archive"},
        Case{"printf '7z\\274\\257\\047\\034junk' > \"$3\"", "7z"}}) {
    TempDir dir;
    ConversionFixture f(dir);
    f.run.paths.DSFToolPath = VELTRANA_DSFTOOL;
    f.run.paths.SevenZipPath = testing::WriteScript(dir.path() / "7z-standin", c.sevenZip);
    const DsfConversion result = ConvertTextToDsf(f.run, f.text, f.target, true);
    if (c.problem == nullptr) {
      EXPECT_TRUE(result.Ok()) << result.reason;
      EXPECT_EQ(DsfFileProblem(f.target), std::nullopt);
      continue;
    }
    EXPECT_EQ(result.failed, DsfConversion::Step::Pack) << c.problem;
    EXPECT_EQ(result.reason.rfind("7-Zip exited with status 0, but its archive is not sound: ", 0),
              0u)
        << result.reason;
    EXPECT_NE(result.reason.find(c.problem), std::string::npos) << result.reason;
    EXPECT_EQ(ReadFile(f.target), "the previous run's DSF") << c.problem;
  }
}

TEST(ConvertTextToDsf, ATargetThatCannotBeWrittenFailsInPlacing) {
  TempDir dir;
  ConversionFixture f(dir);
  const std::string target = (dir.path() / "no such folder" / "+33-089.dsf").string();
  const DsfConversion result = ConvertTextToDsf(f.run, f.text, target, false);
  EXPECT_EQ(result.failed, DsfConversion::Step::Place);
  EXPECT_NE(result.reason.find(target), std::string::npos) << result.reason;
}

}  // namespace
}  // namespace veltrana
