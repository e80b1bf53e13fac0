// Storing a reception: the sorted lines, the two dates, then a first pass over the file's
// stocks block by block (each block's quotes read once into the block buffer, each stock's
// line found by binary search), then a second pass over the lines no stock took.
#include "stockfile/received_quotes.h"

#include <algorithm>

namespace tv {

namespace {

class Update {
 public:
  Update(StockStore& store, std::vector<ReceivedLine>& lines, ReceptionQuestions& questions,
         ReceptionSummary& summary)
      : store_(store), lines_(lines), questions_(questions), summary_(summary) {}

  ErrorCode run(Cp437View tradingDateText, Cp437View pageDateText) {
    fileWasEmpty_ = store_.stockCount() == 0;
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const ReceivedLine& a, const ReceivedLine& b) { return a.name() < b.name(); });
    matched_.assign(lines_.size(), false);
    total_ = fileWasEmpty_ ? static_cast<int>(lines_.size()) : store_.stockCount();

    ErrorCode e = placeDate(tradingDateText, a_);
    if (e == OK) e = placeDate(pageDateText, b_);
    // Both dates older than the file's: nothing received has a place in it.
    if (e == OK && a_.slot == 0 && b_.slot == 0) e = ERR_BAD_DATE;
    if (e != OK) {
      // Nothing of the update reaches the file.
      if (store_.updateInProgress()) store_.cancelUpdate();
      questions_.showError(e);
      ++summary_.errors;
      return e;
    }
    if (firstPass()) secondPass();
    show(store_.endUpdate());
    questions_.progress(done_, total_);
    return OK;
  }

 private:
  // A date the ring cannot hold in its order (older than the newest, not in the file) gets
  // no slot: its quotes are not stored.
  ErrorCode placeDate(Cp437View text, DateSlotResult& where) {
    DayNumber day = textToDay(text);
    if (day == 0) return ERR_BAD_DATE;
    const auto& held = store_.dates();
    if (!held.empty() && day < held.back() && !std::binary_search(held.begin(), held.end(), day)) {
      summary_.skippedDays.push_back(day);
      where = {0, true};
      return OK;
    }
    return store_.findOrAddDate(day, where);
  }

  // False once the error limit has been passed.
  bool show(ErrorCode e) {
    if (e == OK) return true;
    questions_.showError(e);
    ++summary_.errors;
    if (summary_.errors > RECEPTION_ERROR_LIMIT && !summary_.abandoned) {
      summary_.abandoned = true;
      questions_.showError(ERR_TOO_MANY_ERRORS);
    }
    return !summary_.abandoned;
  }

  bool counted() {
    ++done_;
    if (done_ % 10 == 0) questions_.progress(done_, total_);
    return !summary_.abandoned;
  }

  // The file holds positive quotes only: anything else is no quote, and keeps what is stored.
  static double storable(double quote) { return quote > 0 ? quote : 0; }

  ErrorCode writePair(int stock, double reference, double latest) {
    return store_.writeQuotePair(stock, a_.slot, b_.slot, storable(reference), storable(latest), a_.present,
                                 b_.present);
  }

  bool firstPass() {
    for (int block = 1; block <= MAX_BLOCKS; ++block) {
      // Without the buffer the quotes are written one by one.
      show(store_.loadBlockQuotes(block));
      if (summary_.abandoned) return false;
      for (int slot = 1; slot <= SLOTS_PER_BLOCK; ++slot) {
        std::optional<SlotLookup> found = store_.findStockBySlot(block, slot);
        if (!found || !found->live) continue;
        int stock = found->stock;
        Cp437String name = store_.entry(stock).name;
        auto it = std::lower_bound(lines_.begin(), lines_.end(), Cp437View(name),
                                   [](const ReceivedLine& l, Cp437View n) { return l.name() < n; });
        ErrorCode e;
        if (it != lines_.end() && it->name() == Cp437View(name)) {
          e = writePair(stock, it->reference, it->latest);
          matched_[static_cast<std::size_t>(it - lines_.begin())] = true;
          ++summary_.written;
        } else {
          // Dates already held keep their quotes; a date just added may reuse a dropped
          // date's slot, which must not show that date's quote.
          e = writePair(stock, 0, 0);
        }
        show(e);
        if (!counted()) return false;
      }
      if (!show(store_.saveBlockQuotes(block))) return false;
    }
    return true;
  }

  void secondPass() {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (matched_[i]) continue;
      storeUnmatchedLine(lines_[i]);
      if (!counted()) return;
    }
  }

  void storeUnmatchedLine(const ReceivedLine& line) {
    Cp437String name(line.name());
    name.resize(STOCK_NAME_LENGTH, ' ');
    // A date without a slot brings nothing.
    const double reference = a_.slot != 0 ? storable(line.reference) : 0;
    const double latest = b_.slot != 0 ? storable(line.latest) : 0;
    // Into an empty file every stock is new; a name received twice is still added once.
    int stock = store_.findStockByName(name);
    if (!fileWasEmpty_ && stock < 0) {
      if (reference == 0 && latest == 0) {
        ++summary_.ignored;
        return;
      }
      UnknownStockAnswer answer = questions_.askUnknownStock(name);
      if (answer.kind == UnknownStockAnswer::Kind::IGNORE) {
        ++summary_.ignored;
        return;
      }
      if (answer.kind == UnknownStockAnswer::Kind::MAPPED && answer.stock >= 1 &&
          answer.stock <= store_.stockCount() && store_.entry(answer.stock).live()) {
        ++summary_.mapped;
        if (answer.adoptReceivedName) {
          if (!show(store_.renameStock(answer.stock, name))) return;
        } else {
          name = store_.entry(answer.stock).name;
        }
      }
      stock = store_.findStockByName(name);
    }
    if (stock < 0) {
      if (reference == 0 && latest == 0) {
        ++summary_.ignored;
        return;
      }
      ErrorCode e = store_.addStock(name, a_.slot, b_.slot, reference, latest);
      if (e == OK) ++summary_.added;
      show(e);
      return;
    }
    show(writePair(stock, reference, latest));
  }

  StockStore& store_;
  std::vector<ReceivedLine>& lines_;
  ReceptionQuestions& questions_;
  ReceptionSummary& summary_;
  std::vector<bool> matched_;
  bool fileWasEmpty_ = false;
  DateSlotResult a_, b_;
  int done_ = 0;
  int total_ = 0;
};

}  // namespace

ErrorCode storeReceivedLines(StockStore& store, std::vector<ReceivedLine> lines, Cp437View tradingDateText,
                             Cp437View pageDateText, ReceptionQuestions& questions, ReceptionSummary* summary) {
  ReceptionSummary own;
  Update update(store, lines, questions, summary ? *summary : own);
  return update.run(tradingDateText, pageDateText);
}

}  // namespace tv
