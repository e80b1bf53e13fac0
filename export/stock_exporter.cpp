#include "export/stock_exporter.h"

#include <charconv>

#include "messages/error_codes.h"
#include "stockfile/dates.h"
#include "stockfile/number_text.h"

namespace tv {

namespace {

constexpr int VALUE_WIDTH = 9;
constexpr int VALUE_DECIMALS = 2;
// A stock of 1000 dates is under 30 KB in any format; more than this is handed to DOS at once.
constexpr std::size_t FLUSH_SIZE = 1 << 16;

int cp1252Of(char32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int>(code);
  if (code == 0x0192) return 0x83;  // ƒ, the only other letter code page 437 shares with it
  return -1;
}

class AsciiExporter final : public StockExporter {
 public:
  using StockExporter::StockExporter;
  ExportFormat format() const override { return ExportFormat::ASCII; }
  Cp437String formatName() const override { return asCp437("Ascii"); }
  Cp437String defaultExtension() const override { return asCp437("ASC"); }

 protected:
  void writeHeader() override {}
  void writeDateLabel(int) override {}
  void writeStockHeader(const std::string& name) override {
    endLine();
    endLine();
    line(name);
  }
  void writeValue(int dateIndex, double quote) override {
    put(dateText(dateIndex));
    put(" :");
    if (quote != 0)
      putValue(quote);
    else
      put("      ?");
    endLine();
  }
  void writeTrailer() override {}
};

class SylkExporter final : public StockExporter {
 public:
  using StockExporter::StockExporter;
  ExportFormat format() const override { return ExportFormat::SYLK; }
  Cp437String formatName() const override { return asCp437("Sylk"); }
  Cp437String defaultExtension() const override { return asCp437("SLK"); }

 protected:
  void writeHeader() override {
    line("ID;PTICKERVUE");
    line("F;D$2G10");
    put("B;Y");
    putNumber(end() - start() + 2);
    put(";X");
    putNumber(stockCount() + 1);
    endLine();
  }
  void writeDateLabel(int d) override {
    putRow(d);
    put(";X1;K\"");
    put(dateText(d));
    put("\"");
    endLine();
  }
  void writeStockHeader(const std::string& name) override {
    put("C;Y1;X");
    putNumber(stockColumn() + 1);
    put(";K\"");
    put(name);
    put("\"");
    endLine();
  }
  void writeValue(int d, double quote) override {
    if (quote == 0) return;
    putRow(d);
    put(";X");
    putNumber(stockColumn() + 1);
    put(";K");
    putValue(quote);
    endLine();
  }
  void writeTrailer() override { line("E"); }

 private:
  void putRow(int d) {
    put("C;Y");
    putNumber(d - start() + 2);
  }
};

class DifExporter final : public StockExporter {
 public:
  using StockExporter::StockExporter;
  ExportFormat format() const override { return ExportFormat::DIF; }
  Cp437String formatName() const override { return asCp437("Dif"); }
  Cp437String defaultExtension() const override { return asCp437("Dif"); }

 protected:
  void writeHeader() override {
    line("TABLE");
    line("0,1");
    line("\"TICKERVUE\"");
    line("VECTORS");
    put("0,");
    putNumber(end() - start() + 2);
    endLine();
    line("\"\"");
    line("TUPLES");
    put("0,");
    putNumber(stockCount() + 1);
    endLine();
    line("\"\"");
    line("DATA");
    line("0,0");
    line("\"\"");
    line("-1,0");
    line("BOT");
    line("1,0");
    line("\"\"");
  }
  void writeDateLabel(int d) override {
    line("1,0");
    quoted(dateText(d));
  }
  void writeStockHeader(const std::string& name) override {
    line("-1,0");
    line("BOT");
    line("1,0");
    quoted(name);
  }
  void writeValue(int, double quote) override {
    put("0,");
    putValue(quote);
    endLine();
    line(quote != 0 ? "V" : "NA");
  }
  void writeTrailer() override {
    line("-1,0");
    line("EOD");
  }

 private:
  void quoted(std::string_view text) {
    put("\"");
    put(text);
    put("\"");
    endLine();
  }
};

}  // namespace

std::string nameBytes(Cp437View name, NameCharset charset) {
  std::string out = asBytes(name);
  if (charset == NameCharset::CP437) return out;
  for (char& c : out) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) continue;  // ASCII as it is: code page 437's glyphs below 20h are no letters
    int mapped = cp1252Of(cp437ToUnicode(byte));
    c = static_cast<char>(mapped < 0 ? '?' : mapped);
  }
  return out;
}

StockExporter::StockExporter(DosFileSystem& files, const StockStore& store, NameCharset charset)
    : files_(files), store_(store), charset_(charset) {}

StockExporter::~StockExporter() {
  if (handle_ != 0) files_.close(handle_);
}

void StockExporter::putValue(double quote) {
  Cp437String text = formatNumber(quote, VALUE_WIDTH, VALUE_DECIMALS);
  pending_.append(text.data(), text.size());
}

void StockExporter::putNumber(int n) {
  char digits[16];
  auto [past, error] = std::to_chars(digits, digits + sizeof digits, n);
  pending_.append(digits, static_cast<std::size_t>(past - digits));
}

ErrorCode StockExporter::flush() {
  if (pending_.empty()) return OK;
  std::size_t done = 0;
  ErrorCode e = files_.write(handle_, pending_.data(), pending_.size(), done);
  // A write the critical-error handler was told to ignore moved less than asked: the file
  // lacks those lines all the same.
  if (e == OK && done < pending_.size()) e = DOS_DISK_FULL;
  pending_.clear();
  return e;
}

ErrorCode StockExporter::stop(ErrorCode error) {
  pending_.clear();
  if (handle_ != 0) {
    files_.close(handle_);
    handle_ = 0;
  }
  return error;
}

ErrorCode StockExporter::beginExport(int stockCount, int start, int end, Cp437View fileName) {
  if (handle_ != 0) stop(OK);
  stockCount_ = stockCount;
  start_ = start;
  end_ = end;
  stockColumn_ = 1;
  if (start < 1 || end > store_.dateCount() || start > end) return ERR_NO_QUOTES_IN_PERIOD;
  dateTexts_.clear();
  for (int d = start; d <= end; ++d) dateTexts_.push_back(asBytes(dayToText(store_.date(d))));
  if (ErrorCode e = files_.create(fileName, handle_); e != OK) {
    handle_ = 0;
    return e;
  }
  writeHeader();
  for (int d = start_; d <= end_; ++d) {
    writeDateLabel(d);
    if (pending_.size() >= FLUSH_SIZE)
      if (ErrorCode e = flush(); e != OK) return stop(e);
  }
  if (ErrorCode e = flush(); e != OK) return stop(e);
  return OK;
}

ErrorCode StockExporter::writeStock(const StockSeries& series) {
  if (handle_ == 0) return ERR_FILE_NOT_OPEN;
  writeStockHeader(nameBytes(series.name, charset_));
  for (int d = start_; d <= end_; ++d) {
    writeValue(d, series.quotes[static_cast<std::size_t>(d - 1)]);
    if (pending_.size() >= FLUSH_SIZE)
      if (ErrorCode e = flush(); e != OK) return stop(e);
  }
  if (ErrorCode e = flush(); e != OK) return stop(e);
  ++stockColumn_;
  return OK;
}

ErrorCode StockExporter::endExport() {
  if (handle_ == 0) return ERR_FILE_NOT_OPEN;
  writeTrailer();
  if (ErrorCode e = flush(); e != OK) return stop(e);
  ErrorCode e = files_.close(handle_);
  handle_ = 0;
  return e;
}

ErrorCode StockExporter::exportOneStock(const StockSeries& series, int start, int end, Cp437View fileName) {
  if (ErrorCode e = beginExport(1, start, end, fileName); e != OK) return e;
  if (ErrorCode e = writeStock(series); e != OK) return e;
  return endExport();
}

std::unique_ptr<StockExporter> makeStockExporter(ExportFormat format, DosFileSystem& files,
                                                 const StockStore& store, NameCharset charset) {
  switch (format) {
    case ExportFormat::SYLK: return std::make_unique<SylkExporter>(files, store, charset);
    case ExportFormat::DIF: return std::make_unique<DifExporter>(files, store, charset);
    case ExportFormat::ASCII: break;
  }
  return std::make_unique<AsciiExporter>(files, store, charset);
}

}  // namespace tv
