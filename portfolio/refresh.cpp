/*
 * Brings each held stock's last quote up to date, one source file at a time, then hands the stocks
 * entered by hand to the caller's QuoteRefresh. Quotes and replaced paths change the header in
 * memory, and a single saveHeader at the end writes them.
 */
#include "portfolio/refresh.h"

namespace tv {

// Walks back from the last date to the nearest quote that is not 0; with none, the stock keeps its
// old quote and date.
void takeLatestQuote(const StockStore& store, PortfolioStock& stock) {
  const StockSeries* series = store.currentSeries();
  if (!series) return;
  for (int d = store.dateCount(); d >= 1; --d) {
    const double quote = series->quotes[static_cast<std::size_t>(d - 1)];
    if (quote != 0) {
      stock.lastQuote = quote;
      stock.quoteDate = store.date(d);
      return;
    }
  }
}

namespace {

// Makes source file `path` the store's open file; false when the caller gave it up.
bool openSource(StockStore& store, DosFileSystem& files, Cp437String& path, QuoteRefresh& refresh) {
  for (;;) {
    if (cp437Upper(path) == cp437Upper(store.stockFileName()) && store.fileLoaded()) return true;
    ErrorCode error = files.exists(path) ? store.openStockFile(path) : DOS_FILE_NOT_FOUND;
    if (error == OK) return true;
    std::optional<Cp437String> other = refresh.replaceMissingFile(path, error);
    if (!other || other->empty()) return false;
    // path refers to the header's own entry, so the replacement is saved with the quotes.
    path = other->substr(0, SOURCE_PATH_LENGTH);
  }
}

}  // namespace

ErrorCode updatePortfolioQuotes(Portfolio& portfolio, StockStore& store, DosFileSystem& files,
                                QuoteRefresh& refresh) {
  ErrorCode error = portfolio.ensureHeader();
  if (error != OK) return error;
  for (int source = 1; source <= MAX_SOURCE_FILES; ++source) {
    PortfolioHeader* header = portfolio.mutableHeader();
    if (!header || header->sourceFiles[source - 1].empty()) continue;
    bool opened = false;
    // stock refers into the header buffer, so the callbacks must not release it.
    for (PortfolioStock& stock : header->stocks) {
      if (stock.name.empty() || stock.source != source) continue;
      // A source is opened only once a stock needs it.
      if (!opened && !openSource(store, files, header->sourceFiles[source - 1], refresh)) break;
      opened = true;
      refresh.busy();
      const int found = store.findStockByName(portfolioStockName(stock.name));
      if (found <= 0) {
        refresh.manualUpdate(stock, true);
        continue;
      }
      error = store.loadSeries(found);
      if (error != OK) {
        refresh.seriesError(error);
        // Abandoning ends this source only; the next ones are still tried.
        if (error == ERR_ABANDONED) break;
        continue;
      }
      takeLatestQuote(store, stock);
    }
  }
  if (PortfolioHeader* header = portfolio.mutableHeader())
    for (PortfolioStock& stock : header->stocks)
      if (!stock.name.empty() && stock.source == 0) refresh.manualUpdate(stock, false);
  return portfolio.saveHeader();
}

}  // namespace tv
