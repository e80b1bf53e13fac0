// The three export formats byte for byte, and the first file error stopping the export.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export/stock_exporter.h"
#include "messages/error_codes.h"
#include "tests/support/scratch_store.h"

namespace tv {
namespace {

using test::daysOf;
using test::paddedName;

StockSeries seriesOf(std::string_view name, const std::vector<double>& quotes) {
  StockSeries s;
  s.name = paddedName(name);
  for (std::size_t i = 0; i < quotes.size(); ++i) s.quotes[i] = quotes[i];
  return s;
}

// Lines joined with CR LF, the last one ended too.
std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

class ExporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.build(daysOf({"02/01/90", "03/01/90", "04/01/90", "05/01/90"}),
                  {{"ALPHA", {1, 2, 3, 4}}, {"BETA", {5, 6, 7, 8}}});
  }
  std::unique_ptr<StockExporter> exporter(ExportFormat format, NameCharset charset = NameCharset::CP437) {
    return makeStockExporter(format, scratch.files, scratch.store, charset);
  }
  std::string fileText(const char* name = "OUT.TXT") const {
    std::ifstream in(scratch.dir.path() + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool fileExists(const char* name = "OUT.TXT") const {
    return std::ifstream(scratch.dir.path() + "/" + name).good();
  }

  test::ScratchStore scratch{"tv-export"};
  const Cp437String out = asCp437("C:\\OUT.TXT");
};

TEST_F(ExporterTest, FormatsNameThemselvesAndTheirExtension) {
  struct Case {
    ExportFormat format;
    const char* name;
    const char* extension;
  };
  for (const Case& c : {Case{ExportFormat::ASCII, "Ascii", "ASC"}, Case{ExportFormat::SYLK, "Sylk", "SLK"},
                        Case{ExportFormat::DIF, "Dif", "Dif"}}) {
    auto e = exporter(c.format);
    EXPECT_EQ(e->format(), c.format);
    EXPECT_EQ(e->formatName(), asCp437(c.name));
    EXPECT_EQ(e->defaultExtension(), asCp437(c.extension));
  }
}

// One date, one stock: every line of each format, from the first byte to the last.
TEST_F(ExporterTest, OneDateOneStock) {
  struct Case {
    ExportFormat format;
    double quote;
    std::vector<std::string> lines;
  };
  const std::string name = "ALPHA               ";
  const std::vector<Case> cases = {
      {ExportFormat::SYLK, 123.45,
       {"ID;PTICKERVUE", "F;D$2G10", "B;Y2;X2", "C;Y2;X1;K\"03/01/90\"", "C;Y1;X2;K\"" + name + "\"",
        "C;Y2;X2;K   123.45", "E"}},
      // A date without a quote has no cell at all.
      {ExportFormat::SYLK, 0,
       {"ID;PTICKERVUE", "F;D$2G10", "B;Y2;X2", "C;Y2;X1;K\"03/01/90\"", "C;Y1;X2;K\"" + name + "\"", "E"}},
      {ExportFormat::ASCII, 123.45, {"", "", name, "03/01/90 :   123.45"}},
      {ExportFormat::ASCII, 0, {"", "", name, "03/01/90 :      ?"}},
      {ExportFormat::DIF, 123.45,
       {"TABLE", "0,1", "\"TICKERVUE\"", "VECTORS", "0,2", "\"\"", "TUPLES", "0,2", "\"\"", "DATA",
        "0,0", "\"\"", "-1,0", "BOT", "1,0", "\"\"", "1,0", "\"03/01/90\"", "-1,0", "BOT", "1,0",
        "\"" + name + "\"", "0,   123.45", "V", "-1,0", "EOD"}},
      {ExportFormat::DIF, 0,
       {"TABLE", "0,1", "\"TICKERVUE\"", "VECTORS", "0,2", "\"\"", "TUPLES", "0,2", "\"\"", "DATA",
        "0,0", "\"\"", "-1,0", "BOT", "1,0", "\"\"", "1,0", "\"03/01/90\"", "-1,0", "BOT", "1,0",
        "\"" + name + "\"", "0,     0.00", "NA", "-1,0", "EOD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(asBytes(exporter(c.format)->formatName()) + " quote " + std::to_string(c.quote));
    ASSERT_EQ(exporter(c.format)->exportOneStock(seriesOf("ALPHA", {9, c.quote, 9, 9}), 2, 2, out), OK);
    EXPECT_EQ(fileText(), crlf(c.lines));
  }
}

// Values take nine characters when they fit and as many as they need when they do not.
TEST_F(ExporterTest, ValuesAreNineCharactersWithTwoDecimals) {
  struct Case {
    double quote;
    const char* text;
  };
  for (const Case& c : {Case{0.01, "     0.01"}, Case{1, "     1.00"}, Case{2.125, "     2.13"},
                        Case{655350, "655350.00"}, Case{999999.99, "999999.99"},
                        Case{1234567.5, "1234567.50"}}) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(exporter(ExportFormat::ASCII)->exportOneStock(seriesOf("X", {c.quote}), 1, 1, out), OK);
    EXPECT_EQ(fileText(), crlf({"", "", "X                   ", std::string("02/01/90 :") + c.text}));
    ASSERT_EQ(exporter(ExportFormat::SYLK)->exportOneStock(seriesOf("X", {c.quote}), 1, 1, out), OK);
    EXPECT_NE(fileText().find(std::string("\r\nC;Y2;X2;K") + c.text + "\r\nE\r\n"), std::string::npos);
    ASSERT_EQ(exporter(ExportFormat::DIF)->exportOneStock(seriesOf("X", {c.quote}), 1, 1, out), OK);
    EXPECT_NE(fileText().find(std::string("\r\n0,") + c.text + "\r\nV\r\n-1,0\r\nEOD\r\n"), std::string::npos);
  }
}

// Several stocks: the k-th written takes column k + 1 whatever its place in the file, and the
// header announces the stocks given to beginExport.
TEST_F(ExporterTest, SeveralStocksInSylk) {
  auto e = exporter(ExportFormat::SYLK);
  ASSERT_EQ(e->beginExport(3, 2, 4, out), OK);
  ASSERT_EQ(e->writeStock(seriesOf("ZED", {1, 10.5, 0, 12})), OK);
  ASSERT_EQ(e->writeStock(seriesOf("ALPHA", {1, 0, 21, 0})), OK);
  ASSERT_EQ(e->writeStock(seriesOf("MID", {0, 0, 0, 0})), OK);
  ASSERT_EQ(e->endExport(), OK);
  EXPECT_FALSE(e->fileOpen());
  EXPECT_EQ(fileText(), crlf({"ID;PTICKERVUE", "F;D$2G10", "B;Y4;X4", "C;Y2;X1;K\"03/01/90\"",
                              "C;Y3;X1;K\"04/01/90\"", "C;Y4;X1;K\"05/01/90\"",
                              "C;Y1;X2;K\"ZED                 \"", "C;Y2;X2;K    10.50", "C;Y4;X2;K    12.00",
                              "C;Y1;X3;K\"ALPHA               \"", "C;Y3;X3;K    21.00",
                              "C;Y1;X4;K\"MID                 \"", "E"}));
}

TEST_F(ExporterTest, SeveralStocksInAsciiAndDif) {
  auto ascii = exporter(ExportFormat::ASCII);
  ASSERT_EQ(ascii->beginExport(2, 1, 2, out), OK);
  ASSERT_EQ(ascii->writeStock(seriesOf("ONE", {1.5, 0})), OK);
  ASSERT_EQ(ascii->writeStock(seriesOf("TWO", {0, 2})), OK);
  ASSERT_EQ(ascii->endExport(), OK);
  EXPECT_EQ(fileText(), crlf({"", "", "ONE                 ", "02/01/90 :     1.50", "03/01/90 :      ?", "", "",
                              "TWO                 ", "02/01/90 :      ?", "03/01/90 :     2.00"}));

  auto dif = exporter(ExportFormat::DIF);
  ASSERT_EQ(dif->beginExport(2, 1, 2, out), OK);
  ASSERT_EQ(dif->writeStock(seriesOf("ONE", {1.5, 0})), OK);
  ASSERT_EQ(dif->writeStock(seriesOf("TWO", {0, 2})), OK);
  ASSERT_EQ(dif->endExport(), OK);
  EXPECT_EQ(fileText(),
            crlf({"TABLE", "0,1", "\"TICKERVUE\"", "VECTORS", "0,3", "\"\"", "TUPLES", "0,3", "\"\"", "DATA", "0,0",
                  "\"\"", "-1,0", "BOT", "1,0", "\"\"", "1,0", "\"02/01/90\"", "1,0", "\"03/01/90\"", "-1,0", "BOT",
                  "1,0", "\"ONE                 \"", "0,     1.50", "V", "0,     0.00", "NA", "-1,0", "BOT", "1,0",
                  "\"TWO                 \"", "0,     0.00", "NA", "0,     2.00", "V", "-1,0", "EOD"}));
}

// A name is written as stored, or with its letters in CP1252 when asked.
TEST_F(ExporterTest, NamesInTheirCharset) {
  struct Case {
    NameCharset charset;
    std::string name;  // code page 437
    std::string written;
  };
  for (const Case& c : {Case{NameCharset::CP437, "SOCI\x90T\x82 G\x82N\x82RALE", "SOCI\x90T\x82 G\x82N\x82RALE"},
                        Case{NameCharset::CP1252, "SOCI\x90T\x82 G\x82N\x82RALE", "SOCI\xC9T\xE9 G\xE9N\xE9RALE"},
                        Case{NameCharset::CP1252, "\x87\x85\x8A\x83\x93\x97\x8B\xA4\x9F\xE1\xF8", "\xE7\xE0\xE8\xE2\xF4\xF9\xEF\xF1\x83\xDF\xB0"},
                        // No letter in CP1252: box drawing, Greek.
                        Case{NameCharset::CP1252, "A\xC4\xE2Z", "A??Z"},
                        Case{NameCharset::CP1252, "L'OR\x90\x41L & CO.", "L'OR\xC9\x41L & CO."}}) {
    SCOPED_TRACE(c.written);
    ASSERT_EQ(exporter(ExportFormat::ASCII, c.charset)->exportOneStock(seriesOf(c.name, {1}), 1, 1, out), OK);
    std::string padding(STOCK_NAME_LENGTH - c.name.size(), ' ');
    EXPECT_EQ(fileText(), crlf({"", "", c.written + padding, "02/01/90 :     1.00"}));
    EXPECT_EQ(nameBytes(asCp437(c.name), c.charset), c.written);
  }
}

TEST_F(ExporterTest, AnExistingFileIsReplaced) {
  std::ofstream(scratch.dir.path() + "/OUT.TXT") << std::string(5000, 'x');
  ASSERT_EQ(exporter(ExportFormat::ASCII)->exportOneStock(seriesOf("A", {1}), 1, 1, out), OK);
  EXPECT_EQ(fileText(), crlf({"", "", "A                   ", "02/01/90 :     1.00"}));
}

TEST_F(ExporterTest, AnEmptyOrOutsidePeriodIsRefused) {
  struct Case {
    int start, end;
  };
  for (const Case& c : {Case{3, 2}, Case{0, 2}, Case{1, 5}}) {
    EXPECT_EQ(exporter(ExportFormat::SYLK)->exportOneStock(seriesOf("A", {1}), c.start, c.end, out),
              ERR_NO_QUOTES_IN_PERIOD);
    EXPECT_FALSE(fileExists());
  }
}

// Each operation hands DOS one write; the one whose write fails returns the error, the file is
// closed with what came before, and what follows finds no file open.
TEST_F(ExporterTest, FirstFileErrorStopsTheExport) {
  const std::string header = crlf({"ID;PTICKERVUE", "F;D$2G10", "B;Y2;X3", "C;Y2;X1;K\"02/01/90\""});
  const std::string first = crlf({"C;Y1;X2;K\"A                   \"", "C;Y2;X2;K     1.00"});
  const std::string second = crlf({"C;Y1;X3;K\"B                   \"", "C;Y2;X3;K     2.00"});
  struct Case {
    FileOp op;
    int nth;
    ErrorCode error;
    ErrorCode begin, stock1, stock2, end;
    std::string kept;
  };
  const ErrorCode NO = ERR_FILE_NOT_OPEN;
  const std::vector<Case> cases = {
      {FileOp::CREATE, 1, DOS_ACCESS_DENIED, DOS_ACCESS_DENIED, NO, NO, NO, ""},
      {FileOp::WRITE, 1, DOS_DISK_FULL, DOS_DISK_FULL, NO, NO, NO, ""},
      {FileOp::WRITE, 2, DOS_ACCESS_DENIED, OK, DOS_ACCESS_DENIED, NO, NO, header},
      {FileOp::WRITE, 3, DOS_DISK_FULL, OK, OK, DOS_DISK_FULL, NO, header + first},
      {FileOp::WRITE, 4, DOS_DISK_FULL, OK, OK, OK, DOS_DISK_FULL, header + first + second},
      {FileOp::CLOSE, 1, DOS_INVALID_HANDLE, OK, OK, OK, DOS_INVALID_HANDLE, header + first + second + "E\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nth);
    scratch.files.remove(out);
    scratch.files.clearFaults();
    scratch.files.injectFault(c.op, c.nth, c.error);
    auto e = exporter(ExportFormat::SYLK);
    EXPECT_EQ(e->beginExport(2, 1, 1, out), c.begin);
    EXPECT_EQ(e->writeStock(seriesOf("A", {1})), c.stock1);
    EXPECT_EQ(e->writeStock(seriesOf("B", {2})), c.stock2);
    EXPECT_EQ(e->endExport(), c.end);
    EXPECT_FALSE(e->fileOpen());
    scratch.files.clearFaults();
    if (c.op == FileOp::CREATE)
      EXPECT_FALSE(fileExists());
    else
      EXPECT_EQ(fileText(), c.kept);
  }
}

// A write the critical-error handler ignored moved nothing: the lines are lost all the same.
TEST_F(ExporterTest, AnIgnoredWriteFaultIsStillAnError) {
  scratch.files.setCriticalErrorHook([](const CriticalError&) { return CriticalAnswer::IGNORE; });
  scratch.files.injectFault(FileOp::WRITE, 1, DOS_WRITE_FAULT);
  auto e = exporter(ExportFormat::ASCII);
  EXPECT_EQ(e->exportOneStock(seriesOf("A", {1}), 1, 1, out), DOS_DISK_FULL);
  EXPECT_FALSE(e->fileOpen());
}

// exportOneStock stops at the first error: no trailer after a stock that could not be written.
TEST_F(ExporterTest, ExportOneStockStopsAtTheFirstError) {
  scratch.files.resetOperationCounts();
  scratch.files.injectFault(FileOp::WRITE, 2, DOS_DISK_FULL);
  auto e = exporter(ExportFormat::DIF);
  EXPECT_EQ(e->exportOneStock(seriesOf("A", {1}), 1, 1, out), DOS_DISK_FULL);
  scratch.files.clearFaults();
  EXPECT_EQ(scratch.files.operationCount(FileOp::WRITE), 2u);
  EXPECT_EQ(scratch.files.operationCount(FileOp::CLOSE), 1u);
  std::string kept = fileText();
  EXPECT_EQ(kept.substr(0, 7), "TABLE\r\n");
  EXPECT_EQ(kept.find("EOD"), std::string::npos);
}

// The output goes to DOS in few writes: one per operation for a full-size period.
TEST_F(ExporterTest, OneWritePerOperation) {
  scratch.files.resetOperationCounts();
  auto e = exporter(ExportFormat::SYLK);
  ASSERT_EQ(e->beginExport(2, 1, 4, out), OK);
  ASSERT_EQ(e->writeStock(seriesOf("A", {1, 2, 3, 4})), OK);
  ASSERT_EQ(e->writeStock(seriesOf("B", {1, 2, 3, 4})), OK);
  ASSERT_EQ(e->endExport(), OK);
  EXPECT_EQ(scratch.files.operationCount(FileOp::WRITE), 4u);
}

}  // namespace
}  // namespace tv
