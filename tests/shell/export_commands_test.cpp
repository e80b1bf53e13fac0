// Sessions of the export commands: the current stock from the quote list's " Exporter", and
// the marked stocks of "Exporter les actions". Each file written is compared with what
// tickervue-util export writes from the same stock file, stocks and period.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "stockfile/commands/export_commands.h"
#include "stockfile/commands/stock_file_commands.h"
#include "tests/shell/session_rig.h"

namespace tv {
namespace {

using namespace tv::literals;
using test::key;
using test::probe;
using test::Session;
using test::text;


std::vector<DayNumber> twentyDays() {
  std::vector<DayNumber> days;
  for (int i = 0; i < 20; ++i) days.push_back(static_cast<DayNumber>(textToDay("02/01/95") + i));
  return days;
}
std::vector<double> quotesFrom(double first) {
  std::vector<double> quotes;
  for (int i = 1; i <= 20; ++i) quotes.push_back(i == 3 ? 0.0 : first + i + 0.25);
  return quotes;
}

std::string toUpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A session on DEMO.BRS: three stocks over twenty days, one with accents in its name.
struct ExportSession {
  ExportSession() {
    s.makeStockFile("DEMO.BRS", twentyDays(),
                    {{"BOUYGUES", quotesFrom(100)},
                     {"ACCOR", quotesFrom(50)},
                     {"SOCIÉTÉ GÉNÉRALE", quotesFrom(300)}});
  }
  Application& start() { return *(app = &s.start()); }
  // What tickervue-util writes for the same file and arguments, in a directory of its own.
  std::string reference(const std::string& output, const std::string& args) {
    const std::filesystem::path dir = std::filesystem::path(s.dir.path()) / "ref";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::filesystem::path(s.dir.path()) / "DEMO.BRS", dir / "DEMO.BRS",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string command = "cd '" + dir.string() + "' && env -u TICKERVUE_INI XDG_CONFIG_HOME='" +
                                dir.string() + "/.config' '" TICKERVUE_UTIL "' export DEMO.BRS " +
                                output + " " + args + " > out.txt 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readHostFile(dir / "out.txt");
    return readHostFile(dir / output);
  }
  // The DOS name's case on the host is the file system's business.
  std::string written(const std::string& name) const {
    for (const auto& file : std::filesystem::directory_iterator(s.dir.path()))
      if (toUpperAscii(file.path().filename().string()) == name) return readHostFile(file.path());
    return {};
  }

  Session s{{"DEMO"}};
  Application* app = nullptr;
};

TEST(ExportOneStock, ExporterOfTheQuoteListWritesThePeriodInTheChosenFormat) {
  ExportSession e;
  e.start();
  std::string asked, format, listAfter;
  // F10 on BOUYGUES (2nd by name); F2; " Exporter"; " Début" one date later, " Fin" one
  // earlier; " Format" " Sylk"; " Ok" and the name.
  e.s.play({key(KEY_F10), key(KEY_DOWN), key(KEY_ENTER), key(KEY_F2), key('e'),
            probe([&] { asked = e.s.screenText(); }), key('d'), key(KEY_DOWN), key(KEY_ENTER),
            key('f'), key(KEY_UP), key(KEY_ENTER), key('r'), key('s'),
            probe([&] { format = e.s.screenText(); }), key('o'), text("BOUY"), key(KEY_ENTER),
            probe([&] { listAfter = e.s.trimmedRow(3, 20, 39); }), key(KEY_ENTER), key(KEY_CTRL_Q)});
  e.s.runToEnd();
  EXPECT_NE(asked.find("Exporter :  BOUYGUES"), std::string::npos) << asked;
  EXPECT_NE(asked.find("du 02/01/95    au 21/01/95"), std::string::npos) << asked;
  EXPECT_NE(asked.find("Format :  Ascii"), std::string::npos) << asked;
  EXPECT_NE(format.find("18/01/95 :   117.25"), std::string::npos) << format;
  EXPECT_NE(format.find("du 03/01/95    au 20/01/95"), std::string::npos) << format;
  EXPECT_EQ(listAfter, "02/01/95 :   101.25");
  const std::string file = e.written("BOUY.SLK");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file, e.reference("BOUY.SLK", "--stock BOUYGUES --from 03/01/95 --to 20/01/95"));
  EXPECT_FALSE(e.s.keyboard.ranDry);
}

TEST(ExportStocks, TheMarkedStocksOfThePeriodAreWrittenWithTheCharsetOfTheSettings) {
  ExportSession e;
  e.s.settings.exportCharset = ExportCharset::CP1252;
  e.start();
  std::string first, third, second;
  // " Ok" is disabled while nothing is marked. ACCOR marked (the selection moves down), then
  // SOCIÉTÉ GÉNÉRALE; " Période" from the 2nd date.
  e.s.play({key('l'), key('e'), key('o'), key('m'), key(KEY_DOWN), key('m'),
            probe([&] {
              first = e.s.trimmedRow(3, 12, 34);
              second = e.s.trimmedRow(4, 12, 34);
              third = e.s.trimmedRow(5, 12, 34);
            }),
            key('p'), key(KEY_ENTER), key(KEY_DOWN), key(KEY_ENTER), key(KEY_ENTER), key('o'),
            text("LOT"), key(KEY_ENTER), key(KEY_CTRL_Q)});
  e.s.runToEnd();
  EXPECT_EQ(first, " * ACCOR");
  EXPECT_EQ(second, "   BOUYGUES");
  EXPECT_EQ(third, " * SOCIÉTÉ GÉNÉRALE");
  const std::string file = e.written("LOT.ASC");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file, e.reference("LOT.ASC", "--stock ACCOR --stock 'SOCIÉTÉ GÉNÉRALE' --from 03/01/95 "
                                         "--charset cp1252"));
  EXPECT_NE(file.find("SOCI\xC9T\xC9"), std::string::npos);
  EXPECT_FALSE(e.s.keyboard.ranDry);
}

TEST(ExportStocks, ToutMarksEveryStockAndMetEnleveUnmarksOne) {
  ExportSession e;
  e.start();
  // " Tout", then BOUYGUES unmarked again (2nd line); " Format" " Dif".
  e.s.play({key('l'), key('e'), key('t'), key(KEY_DOWN), key('m'), key('f'), key('d'), key('o'),
            text("TOUS"), key(KEY_ENTER), key(KEY_CTRL_Q)});
  e.s.runToEnd();
  const std::string file = e.written("TOUS.DIF");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file, e.reference("TOUS.DIF", "--stock ACCOR --stock 'SOCIÉTÉ GÉNÉRALE'"));
  EXPECT_EQ(file.find("BOUYGUES"), std::string::npos);
  EXPECT_FALSE(e.s.keyboard.ranDry);
}

}  // namespace
}  // namespace tv
