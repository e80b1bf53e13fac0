#include "portfolio/portfolio.h"

namespace tv {

Portfolio::Portfolio(DosFileSystem& files, Memory& memory, StockStore& store)
    : files_(files), memory_(memory), store_(store) {}

void Portfolio::initPortfolio() {
  loaded_ = false;
  path_.clear();
  releasePortfolioBuffers();
}

void Portfolio::releasePortfolioBuffers() {
  if (header_) memory_.give(PORTFOLIO_HEADER_SIZE);
  header_.reset();
}

ErrorCode Portfolio::ensureHeader() {
  if (header_) return OK;
  if (memory_.maxAvail() < PORTFOLIO_HEADER_SIZE) return ERR_NO_MEMORY;
  DosHandle handle = 0;
  ErrorCode error = files_.open(path_, OpenMode::READ, handle);
  if (error != OK) return error;
  PortfolioHeaderBytes bytes{};
  std::size_t done = 0;
  error = files_.read(handle, bytes.data(), bytes.size(), done);
  ErrorCode closeError = files_.close(handle);
  if (error == OK && done != bytes.size()) error = DOS_READ_PAST_END;
  if (error == OK) error = closeError;
  if (error != OK) return error;
  header_ = decodePortfolioHeader(bytes);
  memory_.take(PORTFOLIO_HEADER_SIZE);
  return OK;
}

ErrorCode Portfolio::loadPortfolio(Cp437View path) {
  if (path.empty()) return ERR_BAD_FILE_NAME;
  releasePortfolioBuffers();
  path_ = Cp437String(path);
  ErrorCode error = ensureHeader();
  if (error != OK || header_->signature != PORTFOLIO_SIGNATURE ||
      header_->version != PORTFOLIO_VERSION) {
    loaded_ = false;
    releasePortfolioBuffers();
    if (loadedNotice_) loadedNotice_(false);
    // A file too short for a header is no portfolio; a file that cannot be read at all
    // (missing, locked, no memory) keeps its own error, so the user is told the real cause.
    return (error == OK || error == DOS_READ_PAST_END) ? ERR_UNREADABLE_FILE : error;
  }
  loaded_ = true;
  if (loadedNotice_) loadedNotice_(true);
  return OK;
}

ErrorCode Portfolio::portfolioHoldsStock(Cp437View name, bool& held) {
  held = false;
  if (!loaded_ && loadCommand_) loadCommand_();
  if (!loaded_ || name.empty()) return OK;
  ErrorCode error = ensureHeader();
  if (error != OK) return error;
  for (const PortfolioStock& stock : header_->stocks)
    if (!stock.name.empty() && stock.name == name) held = true;
  return OK;
}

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
      int entry = store_.findStockByName(stock.name);
      if (entry <= 0) continue;
      error = store_.loadSeries(entry);
      if (error != OK) return error;
      const auto& quotes = store_.currentSeries()->quotes;
      // A date without a quote takes the nearest earlier quote; before the stock's first
      // quote, that first quote.
      double last = 0;
      for (int d = 1; d <= dates && last == 0; ++d) last = quotes[d - 1];
      for (int d = 1; d <= dates; ++d) {
        if (quotes[d - 1] != 0) last = quotes[d - 1];
        values.quotes[d - 1] += stock.shares * last;
      }
    }
  }
  return OK;
}

}  // namespace tv
