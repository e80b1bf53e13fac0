/*
 * Keeps one portfolio file available as a decoded header and a decoded journal. loadPortfolio sets
 * the path and reads both; later, ensureHeader and ensureJournal read the file again if a buffer
 * has been released, so a method that needs the data calls one of them first. Changes reach the
 * file through writeAt, which opens and closes it for each write, and a failed saveHeader or
 * saveJournal drops both buffers. Each buffer held is counted in memory_ by one take and returned
 * by one give.
 */
#include "portfolio/portfolio.h"

#include <array>
#include <cmath>

#include "platform/dos_names.h"
#include "stockfile/dates.h"

namespace tv {

namespace {

constexpr std::size_t NAME_LENGTH = 20;

// A short read becomes DOS_READ_PAST_END, which lets ensureJournal and loadPortfolio tell a
// truncated file from one that could not be read.
ErrorCode readAll(DosFileSystem& files, DosHandle handle, std::uint8_t* buffer, std::size_t size) {
  std::size_t done = 0;
  ErrorCode error = files.read(handle, buffer, size, done);
  if (error == OK && done != size) error = DOS_READ_PAST_END;
  return error;
}

// Both sides are normalised, so a name typed in lower case and without padding still matches the
// stored form.
bool sameName(Cp437View a, Cp437View b) { return portfolioStockName(a) == portfolioStockName(b); }

// The first two fields of a typed date, as textToDay reads them.
bool dayAndMonth(Cp437View text, long& day, long& month) {
  // Only the first 8 characters count, and the year is not looked at: "1/2/90" gives day 1 and
  // month 2.
  text = text.substr(0, 8);
  const std::size_t first = text.find('/');
  if (first == Cp437View::npos) return false;
  const std::size_t second = text.find('/', first + 1);
  if (second == Cp437View::npos) return false;
  auto field = [](Cp437View f, long& value) {
    if (f.empty() || f.size() > 2) return false;
    value = 0;
    for (char c : f) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return true;
  };
  return field(text.substr(0, first), day) && field(text.substr(first + 1, second - first - 1), month);
}

}  // namespace

// Cutting and padding give exactly 20 characters: "Abc" becomes "ABC" and 17 blanks. Names that
// differ only after the 20th character count as the same stock.
Cp437String portfolioStockName(Cp437View name) {
  Cp437String upper = cp437Upper(name.substr(0, NAME_LENGTH));
  upper.resize(NAME_LENGTH, ' ');
  return upper;
}

// Turns the day number back into text and compares the digits at positions 0, 1, 3 and 4 with the
// typed day and month, so it depends on dayToText writing both with two digits and one separator.
DayNumber typedDate(Cp437View text) {
  const DayNumber day = textToDay(text);
  long d = 0;
  long m = 0;
  if (day == 0 || !dayAndMonth(text, d, m)) return 0;
  // The day number names the typed day only when day and month were within the calendar.
  const Cp437String back = dayToText(day);
  if (d != (back[0] - '0') * 10 + (back[1] - '0') || m != (back[3] - '0') * 10 + (back[4] - '0'))
    return 0;
  return day;
}

// The three objects are kept by reference and must outlive the portfolio.
Portfolio::Portfolio(DosFileSystem& files, Memory& memory, StockStore& store)
    : files_(files), memory_(memory), store_(store) {}

void Portfolio::initPortfolio() {
  loaded_ = false;
  path_.clear();
  releasePortfolioBuffers();
}

// Gives back memory only for the buffers actually held, so a second call changes nothing. Pointers
// obtained from header(), mutableHeader() or journal() dangle afterwards.
void Portfolio::releasePortfolioBuffers() {
  if (header_) memory_.give(PORTFOLIO_HEADER_SIZE);
  if (journal_) memory_.give(JOURNAL_BUFFER_SIZE);
  header_.reset();
  journal_.reset();
}

// The buffer is filled and its memory counted only after the read, the close and the check have
// all succeeded, so a failure leaves nothing to give back.
ErrorCode Portfolio::ensureHeader() {
  if (header_) return OK;
  if (memory_.maxAvail() < PORTFOLIO_HEADER_SIZE) return ERR_NO_MEMORY;
  DosHandle handle = 0;
  ErrorCode error = files_.open(path_, OpenMode::READ, handle);
  if (error != OK) return error;
  PortfolioHeaderBytes bytes{};
  error = readAll(files_, handle, bytes.data(), bytes.size());
  ErrorCode closeError = files_.close(handle);
  if (error == OK) error = closeError;
  if (error != OK) return error;
  // The check must come before decoding: later code uses the counts and sources as sizes and
  // indexes without testing them again.
  if (!portfolioHeaderUsable(bytes)) return ERR_UNREADABLE_FILE;
  header_ = decodePortfolioHeader(bytes);
  memory_.take(PORTFOLIO_HEADER_SIZE);
  return OK;
}

// Overwrites size bytes in place and leaves the rest of the file alone. The file is closed even
// after a failure, and the first error is the one returned.
ErrorCode Portfolio::writeAt(std::uint32_t offset, const std::uint8_t* bytes, std::size_t size) {
  DosHandle handle = 0;
  ErrorCode error = files_.open(path_, OpenMode::READ_WRITE, handle);
  if (error != OK) return error;
  std::uint32_t position = 0;
  error = files_.seek(handle, offset, SeekFrom::START, position);
  std::size_t done = 0;
  if (error == OK) error = files_.write(handle, bytes, size, done);
  if (error == OK && done != size) error = DOS_DISK_FULL;
  ErrorCode closeError = files_.close(handle);
  return error != OK ? error : closeError;
}

ErrorCode Portfolio::saveHeader() {
  if (!header_) return OK;
  const PortfolioHeaderBytes bytes = encodePortfolioHeader(*header_);
  const ErrorCode error = writeAt(0, bytes.data(), bytes.size());
  // What memory holds is not in the file: the next need reads the file again.
  if (error != OK) releasePortfolioBuffers();
  return error;
}

ErrorCode Portfolio::ensureJournal() {
  ErrorCode error = ensureHeader();
  if (error != OK || journal_) return error;
  if (memory_.maxAvail() < JOURNAL_BUFFER_SIZE) return ERR_NO_MEMORY;
  // portfolioHeaderUsable has limited the count to 350, so at most 4200 bytes are read and they
  // fit the array.
  const std::size_t size = JOURNAL_RECORD_SIZE * header_->journalCount;
  std::array<std::uint8_t, JOURNAL_BUFFER_SIZE> bytes{};
  DosHandle handle = 0;
  error = files_.open(path_, OpenMode::READ, handle);
  if (error != OK) return error;
  std::uint32_t position = 0;
  error = files_.seek(handle, PORTFOLIO_HEADER_SIZE, SeekFrom::START, position);
  if (error == OK) error = readAll(files_, handle, bytes.data(), size);
  ErrorCode closeError = files_.close(handle);
  if (error == OK) error = closeError;
  // A journal shorter than its count is as unusable as a record of no known stock.
  if (error == DOS_READ_PAST_END) return ERR_UNREADABLE_FILE;
  if (error != OK) return error;
  // All 350 slots exist whatever the count, so recordOperation can store into slot journalCount +
  // 1 without growing the vector.
  std::vector<JournalRecord> records(MAX_JOURNAL_RECORDS);
  for (std::size_t s = 0; s < header_->journalCount; ++s) {
    const std::uint8_t* p = bytes.data() + JOURNAL_RECORD_SIZE * s;
    if (!journalRecordUsable(p)) return ERR_UNREADABLE_FILE;
    records[s] = decodeJournalRecord(p);
  }
  journal_ = std::move(records);
  memory_.take(JOURNAL_BUFFER_SIZE);
  return OK;
}

ErrorCode Portfolio::saveJournal() {
  if (!journal_ || !header_) return OK;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(JOURNAL_RECORD_SIZE * header_->journalCount);
  // Only the slots in use are written, in slot order rather than by date, because journalStart in
  // the header refers to slot numbers.
  for (std::size_t s = 0; s < header_->journalCount; ++s) {
    const JournalRecordBytes record = encodeJournalRecord((*journal_)[s]);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  const ErrorCode error = writeAt(PORTFOLIO_HEADER_SIZE, bytes.data(), bytes.size());
  if (error != OK) releasePortfolioBuffers();
  return error;
}

ErrorCode Portfolio::createPortfolio(Cp437View path) {
  if (path.empty()) return ERR_BAD_FILE_NAME;
  const Cp437String named = withDefaultExtension(path, "PRF");
  // Tested before the file is created, so that a lack of memory for the header does not touch the
  // disk. A header already held needs no test, since loadPortfolio gives its memory back first.
  if (!header_ && memory_.maxAvail() < PORTFOLIO_HEADER_SIZE) return ERR_NO_MEMORY;
  DosHandle handle = 0;
  ErrorCode error = files_.create(named, handle);
  if (error != OK) return error;
  const PortfolioHeaderBytes bytes = encodePortfolioHeader(PortfolioHeader{});
  std::size_t done = 0;
  error = files_.write(handle, bytes.data(), bytes.size(), done);
  if (error == OK && done != bytes.size()) error = DOS_DISK_FULL;
  ErrorCode closeError = files_.close(handle);
  if (error == OK) error = closeError;
  if (error != OK) return error;
  return loadPortfolio(named);
}

// path_ stays set; loaded_ is what tells that no portfolio is in use.
void Portfolio::unload() {
  loaded_ = false;
  releasePortfolioBuffers();
  if (loadedNotice_) loadedNotice_(false);
}

ErrorCode Portfolio::loadPortfolio(Cp437View path) {
  if (path.empty()) return ERR_BAD_FILE_NAME;
  // Without this, ensureHeader would find the previous portfolio's header in place and never read
  // the new file.
  releasePortfolioBuffers();
  path_ = Cp437String(path);
  // The journal is read too: a record that names no stock would be shown or written later.
  ErrorCode error = ensureJournal();
  if (error != OK) {
    unload();
    // A file too short for a header is no portfolio; a file that cannot be read at all
    // (missing, locked, no memory) keeps its own error, so the user is told the real cause.
    return error == DOS_READ_PAST_END ? ERR_UNREADABLE_FILE : error;
  }
  loaded_ = true;
  if (loadedNotice_) loadedNotice_(true);
  return OK;
}

ErrorCode Portfolio::portfolioHoldsStock(Cp437View name, bool& held) {
  held = false;
  // The command may load a portfolio through this same object, which is why loaded_ is tested
  // again on the next line.
  if (!loaded_ && loadCommand_) loadCommand_();
  if (!loaded_ || name.empty()) return OK;
  ErrorCode error = ensureHeader();
  if (error != OK) return error;
  for (const PortfolioStock& stock : header_->stocks)
    if (!stock.name.empty() && sameName(stock.name, name)) held = true;
  return OK;
}

// Sums shares times quote over the held stocks whose source is the open stock file; stocks from
// other files and those entered by hand add nothing. When a series fails to load, values is left
// with a partial sum.
ErrorCode Portfolio::portfolioValues(StockSeries& values) {
  values.name.clear();
  values.quotes.fill(0);
  if (!loaded_) return OK;
  ErrorCode error = ensureHeader();
  if (error != OK) return error;
  // DOS paths name the same file whatever their case.
  Cp437String openFile = cp437Upper(store_.stockFileName());
  const int dates = store_.dateCount();
  for (int source = 1; source <= MAX_SOURCE_FILES; ++source) {
    const Cp437String& path = header_->sourceFiles[source - 1];
    if (path.empty() || cp437Upper(path) != openFile) continue;
    for (const PortfolioStock& stock : header_->stocks) {
      if (stock.name.empty() || stock.source != source || stock.shares == 0) continue;
      int entry = store_.findStockByName(portfolioStockName(stock.name));
      if (entry <= 0) continue;
      // currentSeries is used only after loadSeries has succeeded for this entry.
      error = store_.loadSeries(entry);
      if (error != OK) return error;
      const auto& quotes = store_.currentSeries()->quotes;
      // A date without a quote takes the nearest earlier quote; before the stock's first
      // quote, that first quote.
      double last = 0;
      // Finds the first quote that is not 0. With 10 shares and quotes 0, 50, 0, 60, last starts
      // at 50 and the dates receive 500, 500, 500 and 600. A stock with no quote at all adds 0.
      for (int d = 1; d <= dates && last == 0; ++d) last = quotes[d - 1];
      for (int d = 1; d <= dates; ++d) {
        if (quotes[d - 1] != 0) last = quotes[d - 1];
        values.quotes[d - 1] += stock.shares * last;
      }
    }
  }
  return OK;
}

// ---------------------------------------------------------------------------------------------
// Stocks and operations

ErrorCode Portfolio::addPortfolioStock(Cp437View name, int& entry) {
  entry = 0;
  ErrorCode error = ensureHeader();
  if (error != OK) return error;
  const Cp437String stored = portfolioStockName(name);
  int free = 0;
  // Going down from 100 leaves the lowest free entry in free, and the table is searched to the end
  // for the same name before that entry is used.
  for (int k = MAX_PORTFOLIO_STOCKS; k >= 1; --k) {
    const PortfolioStock& stock = header_->stocks[k - 1];
    if (stock.name.empty()) {
      free = k;
    } else if (sameName(stock.name, stored)) {
      return ERR_STOCK_ALREADY_HELD;
    }
  }
  if (free == 0) return ERR_FILE_FULL;
  // removePortfolioStock clears only the name, so the old shares, amounts and source are wiped
  // here.
  header_->stocks[free - 1] = PortfolioStock{};
  header_->stocks[free - 1].name = stored;
  if (header_->stockCount < MAX_PORTFOLIO_STOCKS) ++header_->stockCount;
  entry = free;
  return saveHeader();
}

ErrorCode Portfolio::linkToOpenStockFile(int entry, bool& linked) {
  linked = false;
  ErrorCode error = ensureHeader();
  if (error != OK) return error;
  if (entry < 1 || entry > MAX_PORTFOLIO_STOCKS) return ERR_BAD_STOCK;
  const Cp437String open = cp437Upper(store_.stockFileName());
  int source = 0;
  int empty = 0;
  for (int i = 1; i <= MAX_SOURCE_FILES; ++i) {
    const Cp437String& path = header_->sourceFiles[i - 1];
    if (path.empty()) {
      empty = i;
      // An empty path ends the list, so nothing after it is searched and a new path goes exactly
      // there.
      break;
    }
    if (cp437Upper(path) == open) source = i;
  }
  if (source == 0 && empty != 0) {
    source = empty;
    header_->sourceFiles[empty - 1] = store_.stockFileName().substr(0, SOURCE_PATH_LENGTH);
  }
  if (source == 0) return OK;
  header_->stocks[entry - 1].source = static_cast<std::uint8_t>(source);
  linked = true;
  return saveHeader();
}

ErrorCode Portfolio::removePortfolioStock(int entry) {
  if (entry < 1 || entry > MAX_PORTFOLIO_STOCKS) return ERR_BAD_STOCK;
  ErrorCode error = ensureJournal();
  if (error != OK) return error;
  // The operations are detached before the entry is freed; otherwise the next stock given this
  // entry number would inherit them.
  for (std::size_t s = 0; s < header_->journalCount; ++s)
    if ((*journal_)[s].stock == entry) (*journal_)[s].stock = 0;
  error = saveJournal();
  // Stopping here also matters because a failed saveJournal has released header_, which the lines
  // below use.
  if (error != OK) return error;
  header_->stocks[entry - 1].name.clear();
  if (header_->stockCount > 0) --header_->stockCount;
  return saveHeader();
}

// Without a header, or for a stock outside 1 to 100, only the amount is checked.
OperationCheck Portfolio::checkOperation(const JournalRecord& record) const {
  // isfinite is needed because a NaN would pass the comparison with the limit.
  if (!std::isfinite(record.amount) || std::fabs(record.amount) >= AMOUNT_LIMIT)
    return OperationCheck::BAD_AMOUNT;
  if (!header_ || record.stock < 1 || record.stock > MAX_PORTFOLIO_STOCKS) return OperationCheck::ACCEPTED;
  const long held = header_->stocks[record.stock - 1].shares;
  // Worked out in long so that the sum cannot wrap: 32000 held plus 1000 bought is 33000, above
  // 32767, and is refused. A sale larger than the holding is accepted down to -32768.
  long after = held;
  if (record.kind == OperationKind::PURCHASE) after += record.shares;
  if (record.kind == OperationKind::SALE) after -= record.shares;
  if (after < INT16_MIN || after > INT16_MAX) return OperationCheck::BAD_SHARES;
  return OperationCheck::ACCEPTED;
}

ErrorCode Portfolio::recordOperation(const JournalRecord& record) {
  if (record.stock == 0) return OK;
  ErrorCode error = ensureHeader();
  if (error != OK) return error;
  // The range test comes first because it guards the index; stock 0 has already returned above.
  if (record.stock > MAX_PORTFOLIO_STOCKS || header_->stocks[record.stock - 1].name.empty() ||
      record.kind > OperationKind::DIVIDEND || checkOperation(record) != OperationCheck::ACCEPTED)
    return ERR_BAD_STOCK;
  const bool full = header_->journalCount == MAX_JOURNAL_RECORDS;
  // A full ring overwrites its oldest record. With journalStart 5 the record goes to slot 5 and
  // the start moves to 6; from slot 350 it returns to 1.
  const int slot = full ? header_->journalStart : header_->journalCount + 1;
  const JournalRecordBytes bytes = encodeJournalRecord(record);
  // Slot 1 lies right after the header: slot 11 starts at 5743 + 120 = 5863.
  error = writeAt(static_cast<std::uint32_t>(PORTFOLIO_HEADER_SIZE + JOURNAL_RECORD_SIZE * (slot - 1)),
                  bytes.data(), bytes.size());
  // Only what the file now holds goes into memory.
  if (error != OK) return error;
  // When the journal is not in memory, the next ensureJournal reads the record from the file.
  if (journal_) (*journal_)[static_cast<std::size_t>(slot - 1)] = record;
  if (full) {
    header_->journalStart = static_cast<std::uint16_t>(slot % MAX_JOURNAL_RECORDS + 1);
  } else {
    ++header_->journalCount;
    if (header_->journalStart == 0) header_->journalStart = 1;
  }
  PortfolioStock& stock = header_->stocks[record.stock - 1];
  switch (record.kind) {
    case OperationKind::PURCHASE:
      // checkOperation has kept the result within 16 bits, so the cast loses nothing.
      stock.shares = static_cast<std::int16_t>(stock.shares + record.shares);
      stock.paid += record.amount;
      break;
    case OperationKind::SALE:
      stock.shares = static_cast<std::int16_t>(stock.shares - record.shares);
      stock.received += record.amount;
      break;
    case OperationKind::DIVIDEND: stock.received += record.amount; break;
  }
  // Below 350 records the new slot lies beyond the count still in the file, so if this save fails,
  // a reread does not see it.
  return saveHeader();
}

// Starts at the oldest slot and wraps at the count: 350 records with start 6 give slots 6 to 350,
// then 1 to 5. Records of removed stocks are included. The result is empty when either buffer is
// absent, as a const method cannot load them.
std::vector<JournalRecord> Portfolio::chronologicalJournal() const {
  std::vector<JournalRecord> records;
  if (!header_ || !journal_) return records;
  const int count = header_->journalCount;
  int slot = header_->journalStart;
  for (int n = 0; n < count; ++n) {
    records.push_back((*journal_)[static_cast<std::size_t>(slot - 1)]);
    slot = slot == count ? 1 : slot + 1;
  }
  return records;
}

}  // namespace tv
