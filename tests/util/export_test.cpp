// tickervue-util export, run as the real program on a stock file that import made; the SYLK
// and DIF files it writes are read back by Gnumeric's ssconvert, as a user's spreadsheet.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_directory.h"
#include "tests/util/tool_run.h"

namespace tv {
namespace {

using test::Outcome;

// The stocks in the file's name order: a quote inside a name, a comma, accents (UTF-8 here,
// code page 437 in the file), an apostrophe; ALPHA has no quote on 05/01/26.
const char* const QUOTES_CSV =
    "date,Zeta,\"\"\"QUOTED\"\"\",SOCIÉTÉ GÉNÉRALE,L'ORÉAL,\"BIG, SMALL & CO\",alpha\n"
    "02/01/26,10,1.5,30.25,400,7,1.25\n"
    "05/01/26,11,1.75,31,410.5,8,\n"
    "06/01/26,12,2,32,420,9,2.5\n"
    "08/01/26,13,2.25,33,430,10,2.75\n";

std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

class ExportCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    write("quotes.csv", QUOTES_CSV);
    Outcome imported = run("import COTES.BRS quotes.csv --max 10");
    ASSERT_EQ(imported.status, 0) << imported.err;
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  std::string read(const std::string& name) const { return test::readWhole(path(name)); }
  Outcome run(const std::string& args, const std::string& program = "'" TICKERVUE_UTIL "'") const {
    return test::runIn(dir_, program + " " + args);
  }

  TempDirectory scratch_{"tv-export-cli"};
  const std::string& dir_ = scratch_.path();
};

// Given in any order and case, written in the file's name order, numbered from column 2.
TEST_F(ExportCliTest, ChosenStocksInTheFilesOrder) {
  Outcome r = run("export COTES.BRS out.slk --stock zeta --stock ' alpha' --stock ZETA --from 05/01/26 --to 06/01/26");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read("out.slk"), crlf({"ID;PTICKERVUE", "F;D$2G10", "B;Y3;X3", "C;Y2;X1;K\"05/01/26\"",
                                   "C;Y3;X1;K\"06/01/26\"", "C;Y1;X2;K\"ALPHA               \"",
                                   "C;Y3;X2;K     2.50", "C;Y1;X3;K\"ZETA                \"",
                                   "C;Y2;X3;K    11.00", "C;Y3;X3;K    12.00", "E"}));
}

TEST_F(ExportCliTest, OneStockInAscii) {
  Outcome r = run("export COTES out.asc --stock Alpha");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("out.asc"), crlf({"", "", "ALPHA               ", "02/01/26 :     1.25", "05/01/26 :      ?",
                                   "06/01/26 :     2.50", "08/01/26 :     2.75"}));
}

// The format is --format's, else the extension's; the output file keeps the name given.
TEST_F(ExportCliTest, FormatFromTheOptionOrTheExtension) {
  struct Case {
    const char* out;
    const char* option;
    const char* firstLine;
  };
  for (const Case& c : {Case{"a.SLK", "", "ID;PTICKERVUE\r\n"}, Case{"b.Dif", "", "TABLE\r\n"},
                        Case{"c.asc", "", "\r\n"}, Case{"d.slk", "--format dif", "TABLE\r\n"},
                        Case{"e.txt", "--format SYLK", "ID;PTICKERVUE\r\n"},
                        Case{"f", "--format ascii", "\r\n"}}) {
    SCOPED_TRACE(c.out);
    Outcome r = run(std::string("export COTES.BRS ") + c.out + " --stock zeta " + c.option);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read(c.out).substr(0, std::string(c.firstLine).size()), c.firstLine);
  }
}

// From the first date not before --from to the last not after --to.
TEST_F(ExportCliTest, PeriodFromTheNearestDatesInside) {
  struct Case {
    const char* options;
    std::vector<std::string> dates;
  };
  const std::vector<Case> cases = {
      {"", {"02/01/26", "05/01/26", "06/01/26", "08/01/26"}},
      {"--from 03/01/26", {"05/01/26", "06/01/26", "08/01/26"}},
      {"--to 07/01/26", {"02/01/26", "05/01/26", "06/01/26"}},
      {"--from 2026-01-05 --to 2026-01-05", {"05/01/26"}},
      {"--from 01/12/25 --to 31/12/26", {"02/01/26", "05/01/26", "06/01/26", "08/01/26"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Outcome r = run(std::string("export COTES.BRS p.asc --stock zeta ") + c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = read("p.asc");
    std::string dates;
    for (std::size_t at = text.find(" :"); at != std::string::npos; at = text.find(" :", at + 1))
      dates += text.substr(at - 8, 8) + " ";
    std::string expected;
    for (const auto& d : c.dates) expected += d + " ";
    EXPECT_EQ(dates, expected);
  }
}

TEST_F(ExportCliTest, EveryLiveStockByDefault) {
  Outcome r = run("export COTES.BRS all.dif");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = read("all.dif");
  std::string header = crlf({"TABLE", "0,1", "\"TICKERVUE\"", "VECTORS", "0,5", "\"\"", "TUPLES", "0,7"});
  EXPECT_EQ(text.substr(0, header.size()), header);
  std::size_t alpha = text.find("\"ALPHA"), big = text.find("\"BIG, SMALL"), zeta = text.find("\"ZETA");
  EXPECT_LT(text.find("\"\"QUOTED\""), alpha);
  EXPECT_LT(alpha, big);
  EXPECT_LT(big, zeta);
  EXPECT_EQ(text.substr(text.size() - 11), "-1,0\r\nEOD\r\n");
}

// Names in the PC program's bytes unless CP1252 is asked for.
TEST_F(ExportCliTest, NamesInTheCharsetAsked) {
  ASSERT_EQ(run("export COTES.BRS a.asc --stock 'sociÉtÉ gÉnÉrale'").status, 0);
  EXPECT_EQ(read("a.asc").substr(4, 22), "SOCI\x90T\x90 G\x90N\x90RALE    \r\n");
  ASSERT_EQ(run("export COTES.BRS b.asc --stock 'SOCIÉTÉ GÉNÉRALE' --charset cp1252").status, 0);
  EXPECT_EQ(read("b.asc").substr(4, 22), "SOCI\xC9T\xC9 G\xC9N\xC9RALE    \r\n");
}

TEST_F(ExportCliTest, ErrorsAreTheProgramsMessages) {
  std::filesystem::create_directory(path("locked"));
  write("locked/x.asc", "kept");
  std::filesystem::permissions(path("locked/x.asc"), std::filesystem::perms::owner_read);
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"export COTES.BRS out.txt", "export: out.txt : format inconnu, à donner par --format ou l'extension ASC, SLK ou DIF\n"},
      {"export COTES.BRS out.asc --format csv", "export: --format csv : format inconnu (ascii, sylk ou dif)\n"},
      {"export COTES.BRS out.asc --charset utf8", "export: --charset utf8 : jeu de caractères inconnu (cp437 ou cp1252)\n"},
      {"export COTES.BRS out.asc --from 31/02/26", "export: --from 31/02/26 : Date incorrecte\n"},
      {"export COTES.BRS out.asc --to", "export: valeur manquante : --to\n"},
      {"export COTES.BRS out.asc --size 3", "export: option inconnue : --size\n"},
      {"export COTES.BRS out.asc --stock zeta --stock NOBODY", "export: COTES.BRS : Action inconnue : NOBODY\n"},
      {"export COTES.BRS out.asc --stock ALPHAALPHAALPHAALPHAX", "export: COTES.BRS : Action inconnue : ALPHAALPHAALPHAALPHAX\n"},
      {"export COTES.BRS out.asc --from 09/01/26", "export: COTES.BRS : Pas de cours dans la période\n"},
      {"export COTES.BRS out.asc --from 06/01/26 --to 05/01/26", "export: COTES.BRS : Pas de cours dans la période\n"},
      {"export NONE.BRS out.asc", "export: NONE.BRS : Impossible de trouver le fichier\n"},
      {"export COTES.BRS missing/out.asc", "export: missing/out.asc : Chemin ou disque incorrect\n"},
      {"export COTES.BRS missing/out.asc --stock zeta", "export: missing/out.asc : Chemin ou disque incorrect\n"},
      {"export COTES.BRS", "usage: tickervue-util export FICHIER SORTIE [--format ascii|sylk|dif] [--stock NOM]...\n"
                           "                             [--from JJ/MM/AA] [--to JJ/MM/AA] [--charset cp437|cp1252]\n"},
  };
  for (const auto& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.message) << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists(path("out.asc")));
  if (::geteuid() != 0) {  // root writes anyway
    Outcome r = run("export COTES.BRS locked/x.asc");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "export: locked/x.asc : Accés refusé\n");
    EXPECT_EQ(read("locked/x.asc"), "kept");
  }
}

// --- read back by Gnumeric ---------------------------------------------------------------

std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\n') {
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

// Gnumeric takes a DIF string that looks like a date as a date, read in the reader's locale;
// a day-first locale keeps JJ/MM/AA what it is. Built once, as no such locale may be installed.
class SpreadsheetTest : public ExportCliTest {
 protected:
  static void SetUpTestSuite() {
    locales_ = new TempDirectory("tv-locale");
    std::string command = "localedef -i en_GB -f UTF-8 '" + locales_->path() + "/en_GB.UTF-8' >/dev/null 2>&1";
    localeBuilt_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete locales_;
    locales_ = nullptr;
  }
  void SetUp() override {
    ExportCliTest::SetUp();
    ASSERT_TRUE(std::filesystem::exists(SSCONVERT)) << "ssconvert (Debian package gnumeric) not found";
    ASSERT_TRUE(localeBuilt_) << "localedef en_GB (Debian package locales) failed";
  }
  std::vector<std::vector<std::string>> sheet(const std::string& file) {
    std::string program = "LOCPATH='" + locales_->path() + "' LC_ALL=en_GB.UTF-8 '" SSCONVERT "'";
    Outcome r = run("'" + file + "' sheet.csv", program);
    EXPECT_EQ(r.status, 0) << r.err;
    return parseCsv(read("sheet.csv"));
  }

  static inline TempDirectory* locales_ = nullptr;
  static inline bool localeBuilt_ = false;
};

struct Expected {
  std::string name;            // UTF-8, trailing blanks included
  std::vector<double> quotes;  // 0 for none
};

const std::vector<std::string> DATES = {"02/01/26", "05/01/26", "06/01/26", "08/01/26"};
const std::vector<Expected> STOCKS = {
    {"\"QUOTED\"            ", {1.5, 1.75, 2, 2.25}},
    {"ALPHA               ", {1.25, 0, 2.5, 2.75}},
    {"BIG, SMALL & CO     ", {7, 8, 9, 10}},
    {"L'ORÉAL             ", {400, 410.5, 420, 430}},
    {"SOCIÉTÉ GÉNÉRALE    ", {30.25, 31, 32, 33}},
    {"ZETA                ", {10, 11, 12, 13}},
};

void expectQuote(const std::string& cell, double quote, const std::string& where) {
  if (quote == 0) {
    EXPECT_TRUE(cell.empty() || cell == "#N/A") << where << ": " << cell;
    return;
  }
  char* end = nullptr;
  double read = std::strtod(cell.c_str(), &end);
  EXPECT_TRUE(!cell.empty() && *end == 0 && std::fabs(read - quote) < 1e-9) << where << ": " << cell;
}

// The date label as a string, or as the same day when the reader made a date of it.
void expectDate(const std::string& cell, const std::string& date, const std::string& where) {
  std::string asDate = "20" + date.substr(6, 2) + "/" + date.substr(3, 2) + "/" + date.substr(0, 2);
  EXPECT_TRUE(cell == date || cell == asDate) << where << ": " << cell;
}

// Dates down column 1 from row 2, names along row 1 from column 2.
TEST_F(SpreadsheetTest, SylkCellsWhereTheFormatPutsThem) {
  ASSERT_EQ(run("export COTES.BRS all.slk --charset cp1252").status, 0);
  auto rows = sheet("all.slk");
  ASSERT_EQ(rows.size(), DATES.size() + 1);
  ASSERT_EQ(rows[0].size(), STOCKS.size() + 1);
  EXPECT_EQ(rows[0][0], "");
  for (std::size_t k = 0; k < STOCKS.size(); ++k) {
    EXPECT_EQ(rows[0][k + 1], STOCKS[k].name);
    for (std::size_t d = 0; d < DATES.size(); ++d)
      expectQuote(rows[d + 1][k + 1], STOCKS[k].quotes[d], STOCKS[k].name + DATES[d]);
  }
  for (std::size_t d = 0; d < DATES.size(); ++d) expectDate(rows[d + 1][0], DATES[d], "row " + std::to_string(d + 2));
}

// One row per stock after the row of dates, which starts with the empty corner.
TEST_F(SpreadsheetTest, DifCellsWhereTheFormatPutsThem) {
  ASSERT_EQ(run("export COTES.BRS all.dif --charset cp1252").status, 0);
  auto rows = sheet("all.dif");
  ASSERT_EQ(rows.size(), STOCKS.size() + 1);
  ASSERT_EQ(rows[0].size(), DATES.size() + 1);
  EXPECT_EQ(rows[0][0], "");
  for (std::size_t d = 0; d < DATES.size(); ++d) expectDate(rows[0][d + 1], DATES[d], "column " + std::to_string(d + 2));
  for (std::size_t k = 0; k < STOCKS.size(); ++k) {
    ASSERT_EQ(rows[k + 1].size(), DATES.size() + 1);
    EXPECT_EQ(rows[k + 1][0], STOCKS[k].name);
    for (std::size_t d = 0; d < DATES.size(); ++d)
      expectQuote(rows[k + 1][d + 1], STOCKS[k].quotes[d], STOCKS[k].name + DATES[d]);
  }
}

// A period inside the table: the sheet holds that period only, one stock too.
TEST_F(SpreadsheetTest, OneStockOverAPeriod) {
  ASSERT_EQ(run("export COTES.BRS one.slk --stock alpha --from 03/01/26 --to 06/01/26").status, 0);
  auto rows = sheet("one.slk");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"", "ALPHA               "}));
  expectDate(rows[1][0], "05/01/26", "row 2");
  EXPECT_EQ(rows[1][1], "");
  expectDate(rows[2][0], "06/01/26", "row 3");
  expectQuote(rows[2][1], 2.5, "row 3");
  ASSERT_EQ(run("export COTES.BRS one.dif --stock alpha --from 03/01/26 --to 06/01/26").status, 0);
  rows = sheet("one.dif");
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[1].size(), 3u);
  EXPECT_EQ(rows[1][0], "ALPHA               ");
  EXPECT_EQ(rows[1][1], "#N/A");
  expectQuote(rows[1][2], 2.5, "column 3");
}

}  // namespace
}  // namespace tv
