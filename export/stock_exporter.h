#pragma once
// Quotes of one or several stocks over a period of dates, written as a text file that a
// spreadsheet reads: plain text (Ascii), SYLK or DIF. One flow for the three formats:
// beginExport writes the header and a label per date, writeStock the stock's header and a
// value per date, endExport the trailer; each variant supplies those pieces. Every line ends
// in CR LF. The output is gathered in memory and handed to DOS once per operation, so each
// operation still returns its own file error; the first error closes the file with what was
// written, and the export stops there.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/error_code.h"
#include "stockfile/store.h"

namespace tv {

enum class ExportFormat : std::uint8_t { ASCII, SYLK, DIF };

// The bytes the names are written in. Spreadsheets on Linux (Gnumeric) read SYLK and DIF
// text as Windows-1252, where the PC program's accented letters stand elsewhere.
enum class NameCharset : std::uint8_t { CP437, CP1252 };

// A name's code page 437 bytes in the charset; a character CP1252 lacks becomes '?'.
std::string nameBytes(Cp437View name, NameCharset charset);

class StockExporter {
 public:
  // Dates are read from the store's date table; the store must stay open through the export.
  StockExporter(DosFileSystem& files, const StockStore& store, NameCharset charset = NameCharset::CP437);
  virtual ~StockExporter();
  StockExporter(const StockExporter&) = delete;
  StockExporter& operator=(const StockExporter&) = delete;

  virtual ExportFormat format() const = 0;
  virtual Cp437String formatName() const = 0;        // as the dialogs show it
  virtual Cp437String defaultExtension() const = 0;  // offered for the file name

  // start and end are date indexes (1 to dateCount, start <= end).
  ErrorCode beginExport(int stockCount, int start, int end, Cp437View fileName);
  ErrorCode writeStock(const StockSeries& series);
  ErrorCode endExport();
  ErrorCode exportOneStock(const StockSeries& series, int start, int end, Cp437View fileName);

  bool fileOpen() const { return handle_ != 0; }

 protected:
  // The variant's pieces; each appends lines to the output.
  virtual void writeHeader() = 0;
  virtual void writeDateLabel(int dateIndex) = 0;
  virtual void writeStockHeader(const std::string& name) = 0;
  virtual void writeValue(int dateIndex, double quote) = 0;
  virtual void writeTrailer() = 0;

  // Pieces of a line, then its end; a million lines are written without a string of their own.
  void put(std::string_view text) { pending_.append(text); }
  void putValue(double quote);  // two decimals, right-aligned in 9
  void putNumber(int n);
  void endLine() { pending_.append("\r\n"); }
  void line(std::string_view text) {
    put(text);
    endLine();
  }
  // Made once per export: every stock writes every date.
  const std::string& dateText(int dateIndex) const { return dateTexts_[static_cast<std::size_t>(dateIndex - start_)]; }

  int stockCount() const { return stockCount_; }
  int start() const { return start_; }
  int end() const { return end_; }
  int stockColumn() const { return stockColumn_; }

 private:
  ErrorCode flush();
  ErrorCode stop(ErrorCode error);  // closes the file, keeping what was written

  DosFileSystem& files_;
  const StockStore& store_;
  NameCharset charset_;
  DosHandle handle_ = 0;
  std::string pending_;
  std::vector<std::string> dateTexts_;
  int stockCount_ = 0;
  int start_ = 0;
  int end_ = 0;
  int stockColumn_ = 0;
};

std::unique_ptr<StockExporter> makeStockExporter(ExportFormat format, DosFileSystem& files,
                                                 const StockStore& store,
                                                 NameCharset charset = NameCharset::CP437);

}  // namespace tv
