#include <gtest/gtest.h>

#include "dsf/tool_commands.h"

namespace veltrana {
namespace {

TEST(ToolCommands, PrintableTextQuotesEveryPathPiece) {
  EXPECT_EQ(
      ExtractArchiveCommand("C:\\7z\\7za.exe", "C:\\tmp\\1", "C:\\X\\+33-089.dsf").Printable(),
      "\"C:\\7z\\7za.exe\" e \"-oC:\\tmp\\1\" \"C:\\X\\+33-089.dsf\"");
  EXPECT_EQ(DsfToTextCommand("/t/DSFTool", "/x/a b.dsf", "/x/a b.dsf.txt").Printable(),
            "\"/t/DSFTool\" -dsf2text \"/x/a b.dsf\" \"/x/a b.dsf.txt\"");
  EXPECT_EQ(
      TextToDsfCommand("/t/DSFTool", "/s/+33-089.newdsf.txt", "/tmp/1/+33-089.dsf").Printable(),
      "\"/t/DSFTool\" -text2dsf \"/s/+33-089.newdsf.txt\" \"/tmp/1/+33-089.dsf\"");
  EXPECT_EQ(CreateArchiveCommand("/usr/bin/7zz", "/s", "/s/+33-089.dsf").Printable(),
            "\"/usr/bin/7zz\" a \"-o/s\" \"/s/+33-089.dsf.7z\" \"/s/+33-089.dsf\"");
}

TEST(ToolCommands, EachQuotedPieceIsOneArgument) {
  const ToolCommand c = DsfToTextCommand("/t/DSF Tool", "/x/a b.dsf", "/x/a b.dsf.txt");
  EXPECT_EQ(c.program, "/t/DSF Tool");
  EXPECT_EQ(c.args, (std::vector<std::string>{"-dsf2text", "/x/a b.dsf", "/x/a b.dsf.txt"}));
}

TEST(ToolCommands, FolderOfCutsAtTheLastSeparator) {
  struct Case {
    const char* path;
    const char* folder;
  };
  for (const Case c : {Case{"/a/b/c.dsf", "/a/b"}, Case{"C:\\X\\c.dsf", "C:\\X"},
                       Case{"C:\\c.dsf", "C:\\"}, Case{"/c.dsf", "/"}, Case{"c.dsf", "."}}) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
  }
}

}  // namespace
}  // namespace veltrana
