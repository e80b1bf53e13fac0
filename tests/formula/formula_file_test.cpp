// Formula files: the 605-byte block byte for byte, the round trip through a real file, and
// the files that must be refused without touching the current formula.
#include <gtest/gtest.h>

#include "formula/formula_file.h"
#include "messages/error_codes.h"
#include "tests/support/scratch_store.h"

namespace tv::test {
namespace {

using namespace tv::literals;

struct FormulaFileTest : ::testing::Test {
  ScratchDirectory dir{"tv-frm"};
  DosFileSystem files;
  void SetUp() override { files.mapDrive('C', dir.path()); }
  std::string bytesOf(const char* name) { return dir.read(name); }
};

TEST_F(FormulaFileTest, BlockLayout) {
  FormulaTitles titles{"Cours au 16/01/90"_cp, "", "", "T4"_cp};
  FormulaFileBytes b = encodeFormulaFile("COURS(16/01/90)"_cp, titles);
  std::string head(reinterpret_cast<const char*>(b.data()), 25);
  EXPECT_EQ(head, std::string("\x68\x5E\x08\x08", 4) + "Formule tickervue." +
                      std::string("\x00\x1A\x02", 3));
  EXPECT_EQ(b[25], 17);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[26]), 17), "Cours au 16/01/90");
  EXPECT_EQ(b[25 + 81], 0);
  EXPECT_EQ(b[25 + 3 * 81], 2);
  EXPECT_EQ(b[25 + 3 * 81 + 1], 'T');
  EXPECT_EQ(b[349], 15);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[350]), 15), "COURS(16/01/90)");
  EXPECT_EQ(b[604], 0);  // beyond the text's length
}

TEST_F(FormulaFileTest, RoundTripThroughAFile) {
  CurrentFormula saved;
  saved.text = Cp437String(255, 'A');
  saved.titles = {Cp437String(80, 'x'), "\x82t\x82"_cp, "", "fin"_cp};
  ASSERT_EQ(writeFormulaFile(files, "C:\\F.FRM"_cp, saved), OK);
  EXPECT_EQ(bytesOf("F.FRM").size(), FORMULA_FILE_SIZE);

  CurrentFormula loaded;
  loaded.kind = FormulaKind::GRAPH;  // the kind is the window's, not the file's
  ASSERT_EQ(loadFormulaFile(files, "C:\\F.FRM"_cp, loaded), OK);
  EXPECT_EQ(loaded.text, saved.text);
  EXPECT_EQ(loaded.titles, saved.titles);
  EXPECT_EQ(loaded.kind, FormulaKind::GRAPH);
}

TEST_F(FormulaFileTest, RefusedFilesLeaveTheFormulaAlone) {
  FormulaFileBytes good = encodeFormulaFile("VARIA(0,0)"_cp, FormulaTitles{"t"_cp});
  auto variant = [&](std::size_t at, std::uint8_t byte) {
    FormulaFileBytes b = good;
    b[at] = byte;
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
  };
  struct Case {
    const char* why;
    std::string contents;
    ErrorCode expected;
  };
  const std::vector<Case> cases = {
      {"signature", variant(0, 0x67), ERR_UNREADABLE_FILE},
      {"version", variant(24, 1), ERR_UNREADABLE_FILE},
      // A title longer than its 80 bytes would run into the next slot.
      {"title length", variant(25 + 2 * 81, 81), ERR_UNREADABLE_FILE},
      {"short file", std::string(reinterpret_cast<const char*>(good.data()), 300),
       DOS_READ_PAST_END},
  };
  for (const Case& c : cases) {
    dir.write("BAD.FRM", c.contents);
    CurrentFormula current;
    current.text = "COURS"_cp;
    current.titles[0] = "mine"_cp;
    EXPECT_EQ(loadFormulaFile(files, "C:\\BAD.FRM"_cp, current), c.expected) << c.why;
    EXPECT_EQ(current.text, "COURS"_cp) << c.why;
    EXPECT_EQ(current.titles[0], "mine"_cp) << c.why;
  }
  CurrentFormula current;
  EXPECT_EQ(loadFormulaFile(files, "C:\\NONE.FRM"_cp, current), DOS_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace tv::test
