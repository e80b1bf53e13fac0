// tickervue-util info / dump / import / demo, run as the real program on real files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/memory.h"
#include "stockfile/dates.h"
#include "stockfile/store.h"
#include "tests/util/tool_run.h"
#include "tests/support/temp_directory.h"

namespace tv {
namespace {

using test::Outcome;

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  std::string read(const std::string& name) const { return test::readWhole(path(name)); }
  // Runs the tool in the test directory with the arguments (already shell-quoted).
  Outcome run(const std::string& args) const { return test::runIn(dir_, "'" TICKERVUE_UTIL "' " + args); }

  TempDirectory scratch_{"tv-cli"};
  const std::string& dir_ = scratch_.path();
};

// Canonical form: names in index order, each quote with its unit's decimals.
const char* const CANONICAL =
    "date,\"\"\"QUOTED\"\"\",\"BIG, SMALL & CO\",ELF AQUITAINE,PETITE,TRES CHERE\n"
    "02/01/26,1.00,250.5,2105,12.34,15000\n"
    "05/01/26,1.25,,2110,,15010\n"
    "06/01/26,,1999.9,9999,199.99,655350\n";

TEST_F(CliTest, ImportThenDumpGivesTheSameCsv) {
  write("in.csv", CANONICAL);
  Outcome imported = run("import COTES.BRS in.csv --max 10");
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err, "");
  Outcome dumped = run("dump COTES.BRS");
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(dumped.out, CANONICAL);

  Outcome info = run("info COTES");  // the extension is added as the program adds it
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out,
            "max_quotes: 10\ndates: 3\nstocks: 5\ndeleted: 0\nfirst_date: 02/01/26\n"
            "last_date: 06/01/26\ncommand: \nclean: 1\n");

  // A file left in the middle of an update says so.
  std::string unclean = read("COTES.BRS");
  unclean[59] = 0;
  write("HALF.BRS", unclean);
  Outcome half = run("info HALF.BRS");
  EXPECT_NE(half.out.find("\nclean: 0\n"), std::string::npos);
  EXPECT_NE(half.err.find("au milieu d'une mise à jour"), std::string::npos) << half.err;
  EXPECT_NE(run("dump HALF.BRS").err.find("au milieu d'une mise à jour"), std::string::npos);
  // Merging into it would hide what is missing: refused unless asked for.
  Outcome refused = run("import HALF.BRS in.csv");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(read("HALF.BRS"), unclean);
  ASSERT_EQ(run("import HALF.BRS in.csv --force").status, 0);
  EXPECT_EQ(run("info HALF.BRS").out, run("info COTES.BRS").out);

  Outcome one = run("dump COTES.BRS --stock 'elf aquitaine'");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "date,ELF AQUITAINE\n02/01/26,2105\n05/01/26,2110\n06/01/26,9999\n");
  Outcome unknown = run("dump COTES.BRS --stock NOBODY");
  EXPECT_NE(unknown.status, 0);
  EXPECT_NE(unknown.err.find("NOBODY"), std::string::npos);
}

TEST_F(CliTest, ImportMergesIntoAnExistingFile) {
  write("first.csv", "date,ALPHA,BETA\n2026-01-05,10.5,300\r\n2026-01-06,11,\r\n2026-01-08,12,310\r\n");
  ASSERT_EQ(run("import M.BRS first.csv").status, 0);
  // Unsorted rows, lower-case names, a new stock, an empty cell that keeps the stored quote,
  // a quote beyond the unit of ALPHA (655.35 at 0.01), and a date older than the newest one
  // that the file does not hold.
  write("second.csv",
        "Date,beta,Gamma,alpha\n"
        "09/01/26,320,5,13\n"
        "07/01/26,999,9,9\n"
        "06/01/26,305,,\n"
        "12/01/26,,6,700\n");
  Outcome merged = run("import M.BRS second.csv");
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_NE(merged.err.find("07/01/26"), std::string::npos) << merged.err;
  Outcome dumped = run("dump M.BRS");
  EXPECT_EQ(dumped.out,
            "date,ALPHA,BETA,GAMMA\n"
            "05/01/26,10.5,300.0,\n"
            "06/01/26,11.0,305.0,\n"
            "08/01/26,12.0,310.0,\n"
            "09/01/26,13.0,320.0,5.00\n"
            "12/01/26,700.0,,6.00\n");
  Outcome info = run("info M.BRS");
  EXPECT_NE(info.out.find("max_quotes: 1000\ndates: 5\nstocks: 3\n"), std::string::npos) << info.out;
}

TEST_F(CliTest, RingKeepsTheNewestDates) {
  write("five.csv", "date,X\n01/12/26,1\n02/12/26,2\n03/12/26,3\n04/12/26,4\n05/12/26,5\n");
  ASSERT_EQ(run("import R.BRS five.csv --max 3").status, 0);
  EXPECT_EQ(run("dump R.BRS").out, "date,X\n03/12/26,3.00\n04/12/26,4.00\n05/12/26,5.00\n");
  EXPECT_NE(run("info R.BRS").out.find("first_date: 03/12/26\nlast_date: 05/12/26\n"), std::string::npos);
  // A 0 is a value like any other: it clears the stored quote, where an empty cell keeps it.
  write("clear.csv", "date,X\n04/12/26,0\n05/12/26,\n");
  ASSERT_EQ(run("import R.BRS clear.csv").status, 0);
  EXPECT_EQ(run("dump R.BRS").out, "date,X\n03/12/26,3.00\n04/12/26,\n05/12/26,5.00\n");
}

TEST_F(CliTest, ErrorsAreTheProgramsMessages) {
  write("ok.csv", "date,X\n01/12/26,1\n");
  ASSERT_EQ(run("import S.BRS ok.csv --max 3").status, 0);
  std::string stock = read("S.BRS");
  std::string badVersion = stock;
  badVersion[60] = 1;
  write("V1.BRS", badVersion);
  write("TEXT.BRS", "bonjour\n");
  std::string full = "date";
  for (int i = 0; i < 1001; ++i) full += ",S" + std::to_string(i);
  full += "\n01/12/26";
  for (int i = 0; i < 1001; ++i) full += ",1";
  write("full.csv", full + "\n");
  write("baddate.csv", "date,X\n32/13/26,1\n");
  write("nodate.csv", "date,X\n01/12/26,1\n31/02/26,1\n");
  write("noisodate.csv", "date,X\n2026-02-29,1\n");
  write("badquote.csv", "date,X\n01/12/26,1,5\n02/12/26,abc\n");
  write("twice.csv", "date,FOO,BAR,foo \n01/12/26,1,2,3\n");

  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"info TEXT.BRS", "info: TEXT.BRS : Ce fichier n'est pas lisible par Tickervue\n"},
      {"info V1", "info: V1.BRS : Version de fichier incorrecte\n"},
      {"info NONE.BRS", "info: NONE.BRS : Impossible de trouver le fichier\n"},
      {"dump NONE.BRS", "dump: NONE.BRS : Impossible de trouver le fichier\n"},
      {"dump S.BRS --stock NOBODY", "dump: S.BRS : Action inconnue : NOBODY\n"},
      {"info missing/DIR/X.BRS", "info: missing/DIR/X.BRS : Chemin ou disque incorrect\n"},
      {"import N.BRS ok.csv --max 2", "import: --max 2 : Nbre de date incorrect\n"},
      {"import N.BRS ok.csv --max 1001", "import: --max 1001 : Nbre de date incorrect\n"},
      {"import N.BRS none.csv", "import: none.csv : Impossible de trouver le fichier\n"},
      {"import F.BRS full.csv --max 3", "import: F.BRS : Le fichier est plein\n"},
      {"import S.BRS baddate.csv", "import: baddate.csv : Ligne 2 : Date incorrecte : 32/13/26\n"},
      {"import S.BRS nodate.csv", "import: nodate.csv : Ligne 3 : Date incorrecte : 31/02/26\n"},
      {"import S.BRS noisodate.csv", "import: noisodate.csv : Ligne 2 : Date incorrecte : 2026-02-29\n"},
      {"import S.BRS badquote.csv", "import: badquote.csv : Ligne 2 : trop de colonnes\n"},
      {"import S.BRS twice.csv",
       "import: twice.csv : Ligne 1 : colonne 4 : l'action FOO est déjà en colonne 2\n"},
  };
  for (const auto& c : cases) {
    Outcome r = run(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_EQ(r.err, c.message) << c.args;
  }
  EXPECT_EQ(read("S.BRS"), stock);  // a refused CSV changes nothing
  EXPECT_FALSE(std::filesystem::exists(path("N.BRS")));
  EXPECT_EQ(run("frobnicate").status, 1);
}

// The demo never replaces what a user changed, nor lands in a tree nobody asked for.
TEST_F(CliTest, DemoRefusesToReplaceOrToGuessDirectories) {
  ASSERT_EQ(run("demo demo").status, 0);
  write("demo/DEMO.BRS", "quotes the user imported");
  write("plain", "");
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"demo demo", "demo: demo/DEMO.BRS : le fichier existe déjà (--force pour le remplacer)\n"},
      {"demo missing/demo", "demo: missing/demo : le répertoire "},
      {"demo plain", "demo: plain : ce n'est pas un répertoire\n"},
      {"demo /", "demo: /DEMO.BRS : hors des lecteurs du programme"},
  };
  for (const auto& c : cases) {
    Outcome r = run(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << ": " << r.err;
  }
  EXPECT_NE(run("demo missing/demo").err.find("/missing n'existe pas ; le créer d'abord"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path("missing")));
  EXPECT_EQ(read("demo/DEMO.BRS"), "quotes the user imported");
  ASSERT_EQ(run("demo demo --force").status, 0);
  EXPECT_NE(read("demo/DEMO.BRS"), "quotes the user imported");
}

// A file's size is fixed when it is made: --max on an existing one is said to do nothing.
TEST_F(CliTest, MaxOnAnExistingFileIsSaidToDoNothing) {
  write("ok.csv", "date,X\n01/12/26,1\n");
  ASSERT_EQ(run("import S.BRS ok.csv --max 5").status, 0);
  Outcome again = run("import S.BRS ok.csv --max 6");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "import: S.BRS : --max 6 sans effet, le fichier existe déjà (5 cours au plus)\n");
  EXPECT_EQ(run("import S.BRS ok.csv --max 5").err, "");
  EXPECT_NE(run("info S.BRS").out.find("max_quotes: 5\n"), std::string::npos);
}

TEST_F(CliTest, DemoDataIsRichAndRepeatable) {
  Outcome made = run("demo demo");
  ASSERT_EQ(made.status, 0) << made.err;
  std::string first = read("demo/DEMO.BRS");
  ASSERT_EQ(run("demo demo --force").status, 0);
  EXPECT_EQ(read("demo/DEMO.BRS"), first);
  Outcome info = run("info demo/DEMO.BRS");
  EXPECT_NE(info.out.find("\ndeleted: 1\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\ncommand: C:DEMO.MTL\nclean: 1\n"), std::string::npos) << info.out;

  DosFileSystem files;
  files.mapDrive('C', dir_);
  RealClock clock;
  Memory memory;
  StockStore store(files, clock, memory);
  ASSERT_EQ(store.openStockFile("C:\\DEMO\\DEMO.BRS"), OK);
  EXPECT_GT(store.dateCount(), 500);
  EXPECT_EQ(store.dates().back(), [&] {
    DayNumber d = todayDay(clock);
    while ((d + 1) % 7 >= 5) --d;  // the last weekday up to today
    return d;
  }());
  EXPECT_GT(store.dates().back() - store.dates().front(), 2 * 365);
  EXPECT_GE(store.blockCount(), 2);
  std::set<int> units;
  int live = 0, deleted = 0;
  for (int i = 1; i <= store.stockCount(); ++i) {
    const StockIndexEntry& e = store.entry(i);
    e.live() ? ++live : ++deleted;
    if (e.live()) units.insert(e.unitType);
    EXPECT_LE(e.name.size(), 20u);
    for (char c : e.name) EXPECT_FALSE(c >= 'a' && c <= 'z') << asBytes(e.name);
  }
  EXPECT_GE(live, 38);
  EXPECT_GE(deleted, 1);
  EXPECT_EQ(units, (std::set<int>{1, 2, 3, 4}));
  for (DayNumber d : store.dates()) EXPECT_LT((d + 1) % 7, 5) << asBytes(dayToText(d));
  EXPECT_EQ(store.commandName(), Cp437String("C:DEMO.MTL"));
  CommandBlock command{};
  ASSERT_EQ(store.readCommandFile(command, "C:\\DEMO\\DEMO.MTL"), OK);
  EXPECT_EQ(command, store.commandBlock());
  int keys = command[22] | command[23] << 8;
  ASSERT_GE(keys, 4);
  EXPECT_EQ(command[24 + keys - 2], 0x13);
  EXPECT_EQ(command[24 + keys - 1], 'I');
}

}  // namespace
}  // namespace tv
