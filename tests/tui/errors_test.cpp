// The error box, the critical-error dialog answering media faults injected
// into real file operations, and the diskette prompt.
#include "tests/tui/dialog_rig.h"

namespace tv::test {
namespace {

using namespace tv::literals;

TEST(ShortName, DriveAndFileName) {
  EXPECT_EQ(shortName("C:\\DATA\\COTES.BRS"), "C:COTES.BRS");
  EXPECT_EQ(shortName("A:COTES.BRS"), "A:COTES.BRS");
  EXPECT_EQ(shortName("A:\\COTES.BRS"), "A:COTES.BRS");
  EXPECT_EQ(shortName("COTES.BRS"), "COTES.BRS");
  EXPECT_EQ(shortName("..\\COTES.BRS"), "..COTES.BRS");
}

// The error box: frame (13,9)-(56,16), message on rows 11-12 from column 16.
TEST(ReportError, CentredMessageInTheErrorBoxWithABeep) {
  Rig rig;
  rig.script({check([&] {
                const std::string message = "Impossible de trouver le fichier";  // 32 characters
                EXPECT_EQ(rig.row(11, 14, 13 + 5 + 32), std::string(5, ' ') + message);
                EXPECT_TRUE(rig.row(9).find(" Erreur ") != std::string::npos);
                EXPECT_EQ(rig.beeps(), 1);
              }),
              key(KEY_ENTER)});
  EXPECT_TRUE(rig.errors.reportIfError(DOS_FILE_NOT_FOUND));
  EXPECT_EQ(rig.errors.errorCount(), 1);
  EXPECT_TRUE(rig.scriptDone());
  EXPECT_TRUE(rig.windows.empty());
}

TEST(ReportError, NothingForSuccessAndForAnAbandon) {
  Rig rig;
  EXPECT_FALSE(rig.errors.reportIfError(OK));
  EXPECT_EQ(rig.errors.errorCount(), 0);
  const std::vector<Cell> before = rig.cells();
  EXPECT_TRUE(rig.errors.reportIfError(ERR_ABANDONED));
  EXPECT_EQ(rig.errors.errorCount(), 1);  // counted, not shown
  EXPECT_EQ(rig.cells(), before);
  EXPECT_EQ(rig.beeps(), 0);
}

TEST(ReportError, LongMessageWrapsAndUnknownCodesShowTheirNumber) {
  Rig rig;
  rig.script({check([&] {
                // 52 characters: not centred, cut in pieces of 42 on rows 11 and 12.
                EXPECT_EQ(rig.row(11, 14, 55), "Erreur logicielle : Débordement en virgule");
                EXPECT_EQ(rig.row(12, 14, 24), " flottante ");
              }),
              key(KEY_ENTER), pause(), check([&] { EXPECT_TRUE(rig.shows("Erreur -9")); }), key('o')});
  rig.errors.reportError(205);
  rig.errors.reportError(-9);
  EXPECT_TRUE(rig.scriptDone());
}

TEST(ReportError, ControlBreakBoxHasNoTitle) {
  Rig rig;
  rig.script({check([&] {
                EXPECT_TRUE(rig.shows("Control-Break : Fin du programme"));
                EXPECT_EQ(rig.row(9, 13, 56), "╔" + [] {
                  std::string s;
                  for (int i = 0; i < 42; ++i) s += "═";
                  return s;
                }() + "╗");
              }),
              key(KEY_ENTER)});
  rig.errors.reportExit(255);
  EXPECT_TRUE(rig.scriptDone());
}

TEST(ReportError, KeysTypedAheadAreDiscarded) {
  Rig rig;
  // 'x' and Enter were typed before the box appeared: they must not close it.
  rig.script({key('x'), key(KEY_ENTER), pause(), check([&] { EXPECT_EQ(rig.windows.size(), 1u); }),
              key(KEY_ENTER)});
  rig.errors.reportError(-2);
  EXPECT_TRUE(rig.scriptDone());
}

// A record file on C: with one record of 4 bytes written, through the wrappers.
struct CriticalFixture : ::testing::Test {
  Rig rig;
  RecordFile file;
  void SetUp() override { ASSERT_EQ(rig.errors.createFile(file, 4, "C:\\COTES.DAT"), OK); }
  void TearDown() override { rig.errors.closeFile(file); }
  std::string contents() const {
    std::ifstream in(rig.disk.path() + "/COTES.DAT", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(CriticalFixture, RecommencerRetriesTheWrite) {
  rig.files.injectFault(FileOp::WRITE, 1, DOS_WRITE_FAULT);
  rig.script({check([&] {
                EXPECT_TRUE(rig.shows("Erreur critique sur le disque C :"));
                EXPECT_TRUE(rig.shows("Erreur d'écriture"));
                EXPECT_TRUE(rig.shows(" Recommencer "));
                EXPECT_EQ(rig.beeps(), 1);
                // The focus starts on " Recommencer " (columns 35-47, row 14).
                EXPECT_EQ(rig.attrAt(36, 14), rig.byteOf(ATTR_SELECTED));
              }),
              key(KEY_ENTER)});
  EXPECT_EQ(rig.errors.writeBlock(file, "ABCD", 1), OK);
  EXPECT_TRUE(rig.scriptDone());
  EXPECT_EQ(contents(), "ABCD");
  EXPECT_FALSE(rig.errors.abortRequested());
}

TEST_F(CriticalFixture, AbandonnerMakesTheCheckReturnMinus200OnceThenTheOrdinaryResult) {
  rig.files.injectFault(FileOp::WRITE, 1, DOS_WRITE_FAULT);
  rig.script({key('a')});
  EXPECT_EQ(rig.errors.writeBlock(file, "ABCD", 1), ERR_ABANDONED);
  EXPECT_FALSE(rig.errors.abortRequested());
  EXPECT_EQ(rig.errors.writeBlock(file, "EFGH", 1), OK);
  EXPECT_EQ(contents(), "EFGH");
  EXPECT_TRUE(rig.scriptDone());
  // And an abandoned operation reports nothing.
  EXPECT_TRUE(rig.errors.reportIfError(ERR_ABANDONED));
  EXPECT_TRUE(rig.windows.empty());
}

TEST_F(CriticalFixture, IgnorerAndEsc) {
  rig.files.injectFault(FileOp::WRITE, 1, DOS_WRITE_FAULT);
  rig.script({key('i')});
  EXPECT_NE(rig.errors.writeBlock(file, "ABCD", 1), ERR_ABANDONED);
  EXPECT_FALSE(rig.errors.abortRequested());
  // Esc chose none of the three buttons: the operation is given up.
  rig.files.injectFault(FileOp::WRITE, 1, DOS_WRITE_FAULT);
  rig.script({key(KEY_ESC)});
  EXPECT_EQ(rig.errors.writeBlock(file, "ABCD", 1), ERR_ABANDONED);
  EXPECT_TRUE(rig.scriptDone());
}

TEST_F(CriticalFixture, DialogRunsOverAnOpenDialogAndTheScreenIsRepaired) {
  Dialog below;
  rig.engine.buildDialog(1019, below);  // a progress box, open but not run
  rig.engine.openDialog(below);
  rig.screen.setClip({20, 14, 40, 16});  // as if in the middle of a paint
  const std::vector<Cell> before = rig.cells();
  rig.files.injectFault(FileOp::READ, 1, DOS_READ_FAULT);
  rig.script({check([&] {
                EXPECT_TRUE(rig.shows("Erreur de lecture"));
                EXPECT_EQ(rig.windows.size(), 2u);
              }),
              key('r')});
  char buffer[4];
  EXPECT_EQ(rig.errors.readBlock(file, buffer, 1), DOS_READ_PAST_END);  // empty file: short read
  EXPECT_EQ(rig.screen.clip(), (ScreenRect{20, 14, 40, 16}));
  rig.screen.setClip(FULL_SCREEN);
  const std::vector<Cell> after = rig.cells();
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
      const std::size_t i = static_cast<std::size_t>((r - 1) * SCREEN_COLUMNS + (c - 1));
      ASSERT_EQ(after[i], before[i]) << "column " << c << " row " << r;
    }
  rig.engine.closeAndFreeDialog(below);
}

TEST(CriticalError, NotReadyDriveAndDevices) {
  Rig rig;
  // A: unmapped answers "not ready" like an empty drive.
  rig.script({check([&] {
                EXPECT_TRUE(rig.shows("Erreur critique sur le disque A :"));
                EXPECT_TRUE(rig.shows("Disque pas prét"));
              }),
              key('a')});
  RecordFile file;
  EXPECT_EQ(rig.errors.openFile(file, 1, "A:\\COTES.BRS"), ERR_ABANDONED);

  CriticalErrorInfo printer;
  printer.diskError = false;
  printer.characterDevice = true;
  printer.deviceName = asCp437(std::string("PRN     ", 8));
  rig.script({check([&] {
                EXPECT_TRUE(rig.shows("Erreur critique sur le périphérique PRN"));
                EXPECT_EQ(rig.row(9, 21, 63), "Erreur critique sur le périphérique PRN    ");
              }),
              key('i')});
  EXPECT_EQ(rig.errors.criticalError(printer), CriticalAnswer::IGNORE);

  CriticalErrorInfo clock;
  clock.diskError = false;
  clock.characterDevice = true;
  clock.deviceName = asCp437(std::string("CLOCK$\0\0", 8));
  rig.script({check([&] { EXPECT_TRUE(rig.shows("périphérique CLOCK$ ")); }), key('r')});
  EXPECT_EQ(rig.errors.criticalError(clock), CriticalAnswer::RETRY);

  CriticalErrorInfo table;
  table.diskError = false;
  rig.script({check([&] {
                EXPECT_TRUE(rig.shows("Erreur critique sur un disque :"));
                EXPECT_TRUE(rig.shows("Table d'allocation erroné"));
              }),
              key('a')});
  EXPECT_EQ(rig.errors.criticalError(table), CriticalAnswer::ABANDON);
  EXPECT_TRUE(rig.errors.abortRequested());
  EXPECT_EQ(rig.errors.checkedIoResult(OK), ERR_ABANDONED);
  EXPECT_EQ(rig.errors.checkedIoResult(OK), OK);
  EXPECT_TRUE(rig.scriptDone());
}

TEST(DiskettePrompt, MissingFileOnAHardDiskFailsAtOnce) {
  Rig rig;
  RecordFile file;
  EXPECT_EQ(rig.errors.openFile(file, 1, "C:\\ABSENT.BRS"), DOS_FILE_NOT_FOUND);
  EXPECT_TRUE(rig.windows.empty());
  EXPECT_TRUE(rig.scriptDone());
}

TEST(DiskettePrompt, AsksAgainUntilTheFileIsThereOrTheUserCancels) {
  Rig rig;
  TempDir diskette;
  rig.files.mapDrive('A', diskette.path());
  RecordFile file;
  // Ok without the diskette: asked again; Esc: asked again; then the file appears and Ok.
  rig.script({check([&] {
                EXPECT_TRUE(rig.shows("Insérer la disquette contenant le fichier"));
                EXPECT_TRUE(rig.shows("A:cotes.brs"));
                EXPECT_TRUE(rig.shows("dans le lecteur A"));
              }),
              key('o'), pause(), key(KEY_ESC), pause(), check([&] { diskette.file("COTES.BRS", "data"); }),
              key('o')});
  EXPECT_EQ(rig.errors.openFile(file, 1, "a:\\cotes.brs"), OK);
  EXPECT_TRUE(rig.scriptDone());
  rig.errors.closeFile(file);

  rig.script({key('a')});
  EXPECT_EQ(rig.errors.openFile(file, 1, "A:\\AUTRE.BRS"), ERR_ABANDONED);
  EXPECT_TRUE(rig.scriptDone());
  EXPECT_TRUE(rig.windows.empty());
}

TEST(RecordFiles, WholeRecordsAndShortTransfers) {
  Rig rig;
  rig.disk.file("SIX.DAT", "123456");
  RecordFile file;
  ASSERT_EQ(rig.errors.openFile(file, 4, "C:\\SIX.DAT"), OK);
  char buffer[8] = {};
  EXPECT_EQ(rig.errors.readBlock(file, buffer, 1), OK);
  EXPECT_EQ(std::string(buffer, 4), "1234");
  EXPECT_EQ(rig.errors.readBlock(file, buffer, 1), DOS_READ_PAST_END);
  EXPECT_EQ(rig.errors.closeFile(file), OK);
  EXPECT_NE(rig.errors.closeFile(file), OK);  // not open any more
}

}  // namespace
}  // namespace tv::test
