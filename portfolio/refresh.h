#pragma once
// Refreshing the latest quotes of a portfolio ("Actualiser les cours"): every stock linked to
// a stock file takes the last quote that file holds for it, one source file after the other,
// each opened in the store; stocks entered by hand, and stocks their file no longer has, are
// handed to the caller (the program asks the user, the command-line tool names them). What
// to do when a source file is missing is the caller's too. The header is saved at the end.
#include <optional>

#include "platform/cp437.h"
#include "platform/error_code.h"
#include "portfolio/portfolio.h"
#include "stockfile/store.h"

namespace tv {

class QuoteRefresh {
 public:
  virtual ~QuoteRefresh() = default;
  // Source file path is missing or does not open (error): another path to use instead, or
  // nothing to leave its stocks as they are.
  virtual std::optional<Cp437String> replaceMissingFile(Cp437View path, ErrorCode error) = 0;
  // Work on source file path begins.
  virtual void busy() {}
  // A stock entered by hand (fileFound false), or one its stock file no longer holds.
  virtual void manualUpdate(PortfolioStock& stock, bool fileFound) = 0;
  // A stock's quotes could not be read; ERR_ABANDONED skips the rest of its file.
  virtual void seriesError(ErrorCode error) = 0;
};

// What the store holds for the stock: its last quote and that quote's date. A stock with no
// quote at all in the file keeps the quote it had.
void takeLatestQuote(const StockStore& store, PortfolioStock& stock);

// The saveHeader error, or the ensureHeader one before anything was done.
ErrorCode updatePortfolioQuotes(Portfolio& portfolio, StockStore& store, DosFileSystem& files,
                                QuoteRefresh& refresh);

}  // namespace tv
