// The file selector and askSaveName on real directory trees mapped as DOS drives.
//
// Selector 1001 at (8,5)-(72,19): the list on rows 6-18, columns 10-28 (scroll bar 29);
// static 11 "Répertoire ..." on row 8; control 12 (the highlighted entry) on row 12;
// " Ok" focused at the start.
#include "tests/tui/dialog_rig.h"

namespace tv::test {
namespace {

using namespace tv::literals;

std::vector<std::string> listed(const Rig& rig) {
  std::vector<std::string> out;
  for (int i = 1; i <= rig.items.count(); ++i) out.push_back(toUtf8(rig.items.item(i)));
  return out;
}

struct SelectorFixture : ::testing::Test {
  Rig rig;
  void SetUp() override {
    rig.disk.file("COTES.BRS");
    rig.disk.file("ALPHA.BRS");
    rig.disk.file("NOTE.TXT");
    rig.disk.file("DATA/D1.BRS");
    rig.disk.file("DATA/D2.TXT");
    rig.disk.directory("VIDE");
    rig.disk.directory("OLD.DIR");
  }
  bool select(std::vector<Step> steps, bool createAllowed = false, int templateId = DIALOG_SELECT_STOCK_FILE) {
    rig.script(std::move(steps));
    name = "avant";
    create = createAllowed;
    return rig.selector.selectFile(templateId, name, create, "BRS");
  }
  Step expectList(std::vector<std::string> want) {
    return check([this, want] { EXPECT_EQ(listed(rig), want); });
  }
  Cp437String name;
  bool create = false;
};

TEST_F(SelectorFixture, ListsSortedFilesThenSubdirectoriesThenDrives) {
  EXPECT_TRUE(select({check([&] {
                        EXPECT_EQ(listed(rig), (std::vector<std::string>{"ALPHA.BRS", "COTES.BRS", "DATA\\",
                                                                          "OLD.DIR\\", "VIDE\\", "A:\\", "C:\\"}));
                        EXPECT_TRUE(rig.shows("Choisir un fichier d'actions"));
                        EXPECT_EQ(rig.row(8, 32, 45), "Répertoire C:\\");
                        // The first entry is highlighted and copied into control 12.
                        EXPECT_EQ(rig.row(6, 10, 18), "ALPHA.BRS");
                        EXPECT_EQ(rig.attrAt(10, 6), rig.byteOf(ATTR_SELECTED));
                        EXPECT_EQ(rig.row(12, 32, 40), "ALPHA.BRS");
                        EXPECT_EQ(rig.row(24).rfind(toUtf8(keyHintText(HINT_DIALOG_LIST_OPTIONS)), 0), 0u);
                      }),
                      key(KEY_DOWN), check([&] { EXPECT_EQ(rig.row(12, 32, 40), "COTES.BRS"); }),
                      key(KEY_ENTER)}));
  EXPECT_EQ(name, "C:\\COTES.BRS");
  EXPECT_FALSE(create);
  EXPECT_TRUE(rig.scriptDone());
  EXPECT_TRUE(rig.windows.empty());
  EXPECT_EQ(rig.items.count(), 0);  // the shared store is left empty
}

TEST_F(SelectorFixture, ChoosingDirectoriesMovesThereAndStays) {
  EXPECT_TRUE(select({key(KEY_DOWN), key(KEY_DOWN), key(KEY_ENTER),  // the DATA directory
                      check([&] {
                        EXPECT_EQ(listed(rig), (std::vector<std::string>{"D1.BRS", "..\\", "A:\\", "C:\\"}));
                        EXPECT_EQ(rig.row(8, 32, 49), "Répertoire C:\\DATA");
                      }),
                      key(KEY_DOWN), key(KEY_ENTER),  // the parent
                      expectList({"ALPHA.BRS", "COTES.BRS", "DATA\\", "OLD.DIR\\", "VIDE\\", "A:\\", "C:\\"}),
                      key(KEY_DOWN), key(KEY_DOWN), key(KEY_ENTER),  // DATA again
                      key(KEY_ENTER)}));                             // D1.BRS
  EXPECT_EQ(name, "C:\\DATA\\D1.BRS");
  EXPECT_EQ(rig.files.currentDirectory('C'), "\\DATA");
  EXPECT_TRUE(rig.scriptDone());
}

TEST_F(SelectorFixture, AnEmptyDirectoryListsTheParentAndTheDrives) {
  EXPECT_FALSE(select({key(KEY_END), key(KEY_UP), key(KEY_UP), key(KEY_ENTER),  // the VIDE directory
                       expectList({"..\\", "A:\\", "C:\\"}), key(KEY_ESC)}));
  EXPECT_EQ(name, "");
  EXPECT_EQ(rig.files.currentDirectory('C'), "\\VIDE");
}

TEST_F(SelectorFixture, TypedNameGetsTheDefaultExtension) {
  std::vector<Step> steps{key('s'), check([&] { EXPECT_TRUE(rig.shows("Entrer un nom de fichier :")); })};
  for (Step& s : text("cotes")) steps.push_back(std::move(s));
  steps.push_back(key(KEY_ENTER));
  EXPECT_TRUE(select(std::move(steps)));
  EXPECT_EQ(cp437Upper(name), "C:\\COTES.BRS");
  EXPECT_FALSE(create);
  EXPECT_TRUE(rig.scriptDone());
}

TEST_F(SelectorFixture, MissingTypedNameIsRefusedWhenCreatingIsNotAllowed) {
  std::vector<Step> steps{key('s')};
  for (Step& s : text("ABSENT")) steps.push_back(std::move(s));
  steps.push_back(key(KEY_ENTER));
  steps.push_back(check([&] {
    EXPECT_TRUE(rig.shows("Ce fichier n'existe pas."));
    EXPECT_EQ(rig.windows.size(), 2u);
  }));
  steps.push_back(key(KEY_ENTER));  // its "  Ok"
  steps.push_back(check([&] {
    EXPECT_EQ(rig.windows.size(), 1u);
    EXPECT_EQ(listed(rig).front(), "ALPHA.BRS");
  }));
  steps.push_back(key('a'));  // " Annuler"
  EXPECT_FALSE(select(std::move(steps)));
  EXPECT_EQ(name, "");
  EXPECT_FALSE(create);
  EXPECT_TRUE(rig.scriptDone());
}

TEST_F(SelectorFixture, MissingTypedNameMayBeCreatedWhenAllowed) {
  std::vector<Step> steps{key('s')};
  for (Step& s : text("NOUVEAU")) steps.push_back(std::move(s));
  steps.push_back(key(KEY_ENTER));
  steps.push_back(check([&] {
    EXPECT_TRUE(rig.shows("le créer ?"));
    EXPECT_TRUE(rig.shows(" Vérifier "));
  }));
  steps.push_back(key('o'));  // " Oui"
  EXPECT_TRUE(select(std::move(steps), true));
  EXPECT_EQ(name, "C:\\NOUVEAU.BRS");
  EXPECT_TRUE(create);
  // " Non" goes back to the list, which Esc leaves.
  std::vector<Step> refuse{key('s')};
  for (Step& s : text("NOUVEAU")) refuse.push_back(std::move(s));
  refuse.push_back(key(KEY_ENTER));
  refuse.push_back(key('n'));
  refuse.push_back(key(KEY_ESC));
  EXPECT_FALSE(select(std::move(refuse), true));
  EXPECT_FALSE(create);
  EXPECT_TRUE(rig.scriptDone());
}

TEST_F(SelectorFixture, EscInTheNameEntryGoesBackToTheList) {
  EXPECT_TRUE(select({key('s'), key('X'), key(KEY_ESC), check([&] {
                        EXPECT_EQ(rig.windows.size(), 1u);
                        EXPECT_FALSE(listed(rig).empty());
                      }),
                      key(KEY_DOWN), key(KEY_ENTER)}));
  EXPECT_EQ(name, "C:\\COTES.BRS");
}

TEST_F(SelectorFixture, ADriveRootListsThatDrivesCurrentDirectory) {
  TempDir diskette;
  diskette.file("DISQ.BRS");
  diskette.file("SOUS/S.BRS");
  rig.files.mapDrive('A', diskette.path());
  rig.files.setCurrentDrive('A');
  rig.files.changeDirectory("A:\\SOUS");
  rig.files.setCurrentDrive('C');
  EXPECT_TRUE(select({key(KEY_END), key(KEY_UP), key(KEY_ENTER),  // drive A:
                      check([&] {
                        EXPECT_EQ(listed(rig), (std::vector<std::string>{"S.BRS", "..\\", "A:\\", "C:\\"}));
                        EXPECT_TRUE(rig.shows("Répertoire A:\\SOUS"));
                      }),
                      key(KEY_ENTER)}));
  EXPECT_EQ(cp437Upper(name), "A:\\SOUS\\S.BRS");
  EXPECT_EQ(rig.files.currentDrive(), 'A');
}

TEST_F(SelectorFixture, AnAbandonedDriveShowsOnlyTheDrives) {
  // A: has no medium: the critical-error dialog comes; " Abandonner" leaves the drives only.
  EXPECT_FALSE(select({key(KEY_END), key(KEY_UP), key(KEY_ENTER), check([&] {
                         EXPECT_TRUE(rig.shows("Erreur critique sur le disque A :"));
                       }),
                       key('a'), expectList({"A:\\", "C:\\"}),
                       check([&] { EXPECT_TRUE(rig.shows("Répertoire C:\\")); }), key(KEY_ESC)}));
  EXPECT_EQ(rig.files.currentDrive(), 'C');
  EXPECT_TRUE(rig.scriptDone());
}

TEST_F(SelectorFixture, AListingAbandonedInTheCriticalErrorDialogShowsOnlyTheDrives) {
  rig.files.injectFault(FileOp::FIND, 1, DOS_READ_FAULT);
  EXPECT_TRUE(select({check([&] { EXPECT_TRUE(rig.shows("Erreur de lecture")); }), key('a'),
                      expectList({"A:\\", "C:\\"}),
                      // Choosing C: lists it again, whole.
                      key(KEY_DOWN), key(KEY_ENTER),
                      expectList({"ALPHA.BRS", "COTES.BRS", "DATA\\", "OLD.DIR\\", "VIDE\\", "A:\\", "C:\\"}),
                      key(KEY_ENTER)}));
  EXPECT_EQ(name, "C:\\ALPHA.BRS");
  EXPECT_TRUE(rig.scriptDone());
}

TEST_F(SelectorFixture, RightClickOnALineChoosesIt) {
  EXPECT_TRUE(select({click(1, 12, 7)}));  // second line: COTES.BRS
  EXPECT_EQ(name, "C:\\COTES.BRS");
  EXPECT_TRUE(select({click(0, 12, 6), click(0, 12, 6)}));  // double click on ALPHA.BRS
  EXPECT_EQ(name, "C:\\ALPHA.BRS");
}

TEST_F(SelectorFixture, OtherSelectorTemplatesAndExtensions) {
  rig.disk.file("ORDRE.MTL");
  rig.script({check([&] {
                EXPECT_TRUE(rig.shows("Choisir une commande minitel"));
                EXPECT_EQ(listed(rig).front(), "ORDRE.MTL");
              }),
              key(KEY_ENTER)});
  Cp437String chosen;
  bool mayCreate = false;
  EXPECT_TRUE(rig.selector.selectFile(DIALOG_SELECT_MINITEL_COMMAND, chosen, mayCreate, "MTL"));
  EXPECT_EQ(chosen, "C:\\ORDRE.MTL");
}

TEST_F(SelectorFixture, EscLeavesTheScreenAsItWas) {
  const std::vector<Cell> before = rig.cells();
  EXPECT_FALSE(select({key(KEY_DOWN), key(KEY_TAB), key(KEY_ESC)}));
  const std::vector<Cell> after = rig.cells();
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
      const std::size_t i = static_cast<std::size_t>((r - 1) * SCREEN_COLUMNS + (c - 1));
      ASSERT_EQ(after[i], before[i]) << "column " << c << " row " << r;
    }
  }
}

TEST(Drives, ListedWhenTheyAnswer) {
  Rig rig;
  TempDir b, d;
  rig.files.mapDrive('B', b.path());
  rig.files.mapDrive('D', d.path());
  rig.files.mapDrive('E', d.path() + "/absent");  // an unmounted medium
  EXPECT_TRUE(rig.selector.driveExists(1));
  EXPECT_TRUE(rig.selector.driveExists(2));
  EXPECT_TRUE(rig.selector.driveExists(3));
  EXPECT_TRUE(rig.selector.driveExists(4));
  EXPECT_FALSE(rig.selector.driveExists(5));
  EXPECT_FALSE(rig.selector.driveExists(6));  // not in the drive table
  EXPECT_TRUE(rig.windows.empty());           // probing shows no dialog
  rig.selector.listEntries("BRS", false);
  EXPECT_EQ(listed(rig), (std::vector<std::string>{"A:\\", "B:\\", "C:\\", "D:\\"}));
  // "/D": listed without being probed.
  rig.errors.installErrorHandling(true);
  EXPECT_TRUE(rig.selector.driveExists(5));
  // The probe put the real handler back: a fault still reaches the dialog.
  rig.files.injectFault(FileOp::OPEN, 1, DOS_DRIVE_NOT_READY);
  rig.script({check([&] { EXPECT_TRUE(rig.shows("Disque pas prét")); }), key('a')});
  RecordFile file;
  EXPECT_EQ(rig.errors.openFile(file, 1, "C:\\X"), ERR_ABANDONED);
  EXPECT_TRUE(rig.scriptDone());
}

TEST(Drives, OnlyDiskettesWithoutAnyOtherDrive) {
  Rig rig;
  // A selector over a drive table that has only C: lists A:\ and C:\.
  rig.selector.listEntries("BRS", false);
  EXPECT_EQ(listed(rig), (std::vector<std::string>{"A:\\", "C:\\"}));
}

TEST(FileNames, DefaultExtension) {
  struct Case {
    const char* name;
    const char* want;
  };
  const Case cases[] = {
      {"..\\DATA.BRS", "..\\DATA.BRS"}, {"..\\DATA", "..\\DATA.BRS"}, {"COTES", "COTES.BRS"},
      {"COTES.", "COTES..BRS"},         {"C:\\MY.DIR\\COTES", "C:\\MY.DIR\\COTES.BRS"},
      {"A:X.Y", "A:X.Y"},                {"..", "...BRS"},
  };
  for (const Case& c : cases) {
    Cp437String name = c.name;
    addDefaultExtension(name, "BRS");
    EXPECT_EQ(name, c.want) << c.name;
  }
}

TEST(FileNames, FileExistsCountsDirectories) {
  Rig rig;
  rig.disk.file("A.BRS");
  rig.disk.directory("REP");
  EXPECT_TRUE(rig.selector.fileExists("C:\\A.BRS"));
  EXPECT_TRUE(rig.selector.fileExists("C:\\REP"));
  EXPECT_FALSE(rig.selector.fileExists("C:\\B.BRS"));
}

struct SaveNameFixture : ::testing::Test {
  Rig rig;
  void SetUp() override {
    rig.disk.file("COTES.BRS", "old");
    rig.disk.directory("OLD.DIR");
  }
  bool ask(std::vector<Step> steps, const char* initial = "") {
    rig.script(std::move(steps));
    name = initial;
    return rig.selector.askSaveName(name, "BRS");
  }
  Cp437String name;
};

std::vector<Step> typed(const std::string& s) {
  std::vector<Step> steps = text(s);
  steps.push_back(key(KEY_ENTER));
  return steps;
}

std::vector<Step> operator+(std::vector<Step> a, std::vector<Step> b) {
  for (Step& s : b) a.push_back(std::move(s));
  return a;
}

TEST_F(SaveNameFixture, NewNameIsAcceptedWithItsExtension) {
  std::vector<Step> steps{check([&] { EXPECT_TRUE(rig.shows("Donner le nom du fichier :")); })};
  EXPECT_TRUE(ask(steps + typed("NEUF")));
  EXPECT_EQ(name, "C:\\NEUF.BRS");
  EXPECT_TRUE(rig.windows.empty());
  EXPECT_TRUE(rig.scriptDone());
}

TEST_F(SaveNameFixture, ExistingFileAsksBeforeOverwriting) {
  // " Non" (focused at first) asks for the name again; " Oui" accepts.
  EXPECT_TRUE(ask(typed("COTES") + std::vector<Step>{check([&] {
                    EXPECT_TRUE(rig.shows("Ce fichier existe déjà,"));
                    EXPECT_TRUE(rig.shows("l'écraser ?"));
                  }),
                                                     key(KEY_ENTER), check([&] {
                                                       EXPECT_EQ(rig.windows.size(), 1u);
                                                     })} +
                  typed("COTES") + std::vector<Step>{key('o')}));
  EXPECT_EQ(name, "C:\\COTES.BRS");
  EXPECT_TRUE(rig.scriptDone());
}

TEST_F(SaveNameFixture, DirectoryOrEmptyNameIsIncorrect) {
  EXPECT_TRUE(ask(typed("OLD.DIR") +
                  std::vector<Step>{check([&] { EXPECT_TRUE(rig.shows("Nom de fichier incorrect")); }),
                                    key(KEY_ENTER)} +
                  std::vector<Step>{key(KEY_ENTER), check([&] { EXPECT_TRUE(rig.shows("Nom de fichier incorrect")); }),
                                    key(KEY_ENTER)} +
                  typed("BON")));
  EXPECT_EQ(name, "C:\\BON.BRS");
  EXPECT_TRUE(rig.scriptDone());
}

TEST_F(SaveNameFixture, EscGivesUp) {
  EXPECT_FALSE(ask({key('X'), key(KEY_ESC)}, "COTES.BRS"));
  EXPECT_EQ(name, "C:\\COTES.BRS");  // as passed in, expanded
  EXPECT_FALSE(ask({key(KEY_ESC)}));
  EXPECT_EQ(name, "");
}

TEST_F(SaveNameFixture, AbandonedLookupGivesUpAndOtherErrorsAreShown) {
  // A path through a missing directory: "Chemin ou disque incorrect", then asked again.
  EXPECT_TRUE(ask(typed("NULLE\\PART") +
                  std::vector<Step>{check([&] { EXPECT_TRUE(rig.shows("Chemin ou disque incorrect")); }),
                                    key(KEY_ENTER)} +
                  typed("ICI")));
  EXPECT_EQ(name, "C:\\ICI.BRS");
  // A: without a medium, abandoned: no name.
  EXPECT_FALSE(ask(typed("A:X") + std::vector<Step>{key('a')}));
  EXPECT_TRUE(rig.scriptDone());
  EXPECT_TRUE(rig.windows.empty());
}

}  // namespace
}  // namespace tv::test
