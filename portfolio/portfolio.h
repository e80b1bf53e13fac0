#pragma once
// The loaded portfolio: its path, the header buffer and the journal buffer, read from the file
// on first need and released before memory-hungry work (read again on the next need). Every
// change (a stock brought in or removed, an operation, refreshed quotes) is written to the
// file at once. The formula language asks it whether a stock is held (INPRF) and for its
// value at every date of the open stock file (VALPRF).
//
// Whatever is read from the file is checked before it is used, every time it is read: counts,
// string lengths, sources and journal records that would make the program reach outside its
// tables make the file unreadable (-1), as a wrong signature does.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/error_code.h"
#include "platform/memory.h"
#include "messages/error_codes.h"
#include "portfolio/portfolio_file.h"
#include "stockfile/store.h"

namespace tv {

inline constexpr std::size_t JOURNAL_BUFFER_SIZE = JOURNAL_RECORD_SIZE * MAX_JOURNAL_RECORDS;
// Amounts are kept in 6-byte reals and shown in 7 or 9 columns: an amount must stay below
// this in either sign (negative ones correct earlier mistakes).
inline constexpr double AMOUNT_LIMIT = 1000000.0;

// A stock's name as the stock files and the quotes service write it: upper case, cut or
// padded with blanks to 20 characters. The portfolio stores and compares names in this form.
Cp437String portfolioStockName(Cp437View name);

// Why an operation is refused ("Nombre incorrect" for both).
enum class OperationCheck : std::uint8_t { ACCEPTED, BAD_AMOUNT, BAD_SHARES };

// A date typed by the user: its day number, or 0 when the text is not a real calendar date
// (31/02/90 is refused, where textToDay would make it 03/03/90).
DayNumber typedDate(Cp437View text);

class Portfolio {
 public:
  Portfolio(DosFileSystem& files, Memory& memory, StockStore& store);

  void initPortfolio();
  ErrorCode ensureHeader();
  ErrorCode ensureJournal();
  // A failed save drops the buffers, so that what memory shows is always what the file holds
  // (the next need reads it again); header() and journal() are then null.
  ErrorCode saveHeader();
  ErrorCode saveJournal();
  void releasePortfolioBuffers();
  // A new, empty portfolio (extension PRF added when the name has none), then loaded.
  ErrorCode createPortfolio(Cp437View path);
  // -7 for an empty path; -1 (and nothing loaded) when the file is not a usable version 1
  // portfolio; the open or read error when the file cannot be read at all.
  ErrorCode loadPortfolio(Cp437View path);

  // When no portfolio is loaded the load command runs first (the user may pick one); with
  // still none, or an empty name, the stock is not held.
  ErrorCode portfolioHoldsStock(Cp437View name, bool& held);
  // values.quotes[d - 1] := the portfolio's value at date index d of the open stock file.
  ErrorCode portfolioValues(StockSeries& values);

  // -17 when the name is held already, -2 when the 100 entries are taken; else entry is the
  // first free one, now holding the name and nothing else.
  ErrorCode addPortfolioStock(Cp437View name, int& entry);
  // The entry's stock comes from the store's open file: the source path is the file's, added
  // to the 20 paths when it is not there. linked is false (the stock stays manual) when all
  // 20 paths are taken by other files.
  ErrorCode linkToOpenStockFile(int entry, bool& linked);
  // The entry becomes free; its operations stay in the file, marked as no one's.
  ErrorCode removePortfolioStock(int entry);
  // The checks of an operation's numbers against the stock's holding.
  OperationCheck checkOperation(const JournalRecord& record) const;
  // Writes the record in the journal ring and updates its stock. A record of stock 0 is
  // ignored; one the checks refuse, or whose stock is not a held entry, is not written
  // (ERR_BAD_STOCK). After a failed write nothing in memory has changed.
  ErrorCode recordOperation(const JournalRecord& record);
  // The journal's records oldest first (ensureJournal first).
  std::vector<JournalRecord> chronologicalJournal() const;

  bool portfolioLoaded() const { return loaded_; }
  const Cp437String& portfolioPath() const { return path_; }
  // The header once ensureHeader succeeded, else null.
  const PortfolioHeader* header() const { return header_ ? &*header_ : nullptr; }
  PortfolioHeader* mutableHeader() { return header_ ? &*header_ : nullptr; }
  // The 350 journal slots once ensureJournal succeeded (slot s at s - 1), else null.
  const std::vector<JournalRecord>* journal() const { return journal_ ? &*journal_ : nullptr; }

  // "Charger un portefeuille", set by the user interface.
  void setLoadCommand(std::function<void()> command) { loadCommand_ = std::move(command); }
  // Told after every load whether a portfolio is now loaded (the panel repaints from it).
  void setLoadedNotice(std::function<void(bool)> notice) { loadedNotice_ = std::move(notice); }

 private:
  ErrorCode writeAt(std::uint32_t offset, const std::uint8_t* bytes, std::size_t size);
  void unload();

  DosFileSystem& files_;
  Memory& memory_;
  StockStore& store_;
  bool loaded_ = false;
  Cp437String path_;
  std::optional<PortfolioHeader> header_;
  std::optional<std::vector<JournalRecord>> journal_;
  std::function<void()> loadCommand_;
  std::function<void(bool)> loadedNotice_;
};

}  // namespace tv
