#pragma once
// The loaded portfolio: its path and the header buffer, read from the file on first need
// and released before memory-hungry work (read again on the next need). The formula
// language asks it whether a stock is held (INPRF) and for its value at every date of the
// open stock file (VALPRF).
#include <functional>
#include <memory>
#include <optional>

#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/error_code.h"
#include "platform/memory.h"
#include "messages/error_codes.h"
#include "portfolio/portfolio_file.h"
#include "stockfile/store.h"

namespace tv {

class Portfolio {
 public:
  Portfolio(DosFileSystem& files, Memory& memory, StockStore& store);

  void initPortfolio();
  ErrorCode ensureHeader();
  void releasePortfolioBuffers();
  // -7 for an empty path; -1 (and nothing loaded) when the header cannot be read or is not
  // a version 1 portfolio.
  ErrorCode loadPortfolio(Cp437View path);

  // When no portfolio is loaded the load command runs first (the user may pick one); with
  // still none, or an empty name, the stock is not held.
  ErrorCode portfolioHoldsStock(Cp437View name, bool& held);
  // values.quotes[d - 1] := the portfolio's value at date index d of the open stock file.
  ErrorCode portfolioValues(StockSeries& values);

  bool portfolioLoaded() const { return loaded_; }
  const Cp437String& portfolioPath() const { return path_; }
  // The header once ensureHeader succeeded, else null.
  const PortfolioHeader* header() const { return header_ ? &*header_ : nullptr; }

  // "Charger un portefeuille", set by the user interface.
  void setLoadCommand(std::function<void()> command) { loadCommand_ = std::move(command); }
  // Told after every load whether a portfolio is now loaded (the panel repaints from it).
  void setLoadedNotice(std::function<void(bool)> notice) { loadedNotice_ = std::move(notice); }

 private:
  DosFileSystem& files_;
  Memory& memory_;
  StockStore& store_;
  bool loaded_ = false;
  Cp437String path_;
  std::optional<PortfolioHeader> header_;
  std::function<void()> loadCommand_;
  std::function<void(bool)> loadedNotice_;
};

}  // namespace tv
