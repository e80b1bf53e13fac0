#pragma once
// The storing of a reception into the open stock file: the two received dates go into the
// date ring, every stock of the file gets its quotes for them block by block, and the
// received stocks the file does not know are then added, mapped to a stock of the file or
// ignored, as the user answers. Everything goes through the store's update (findOrAddDate …
// endUpdate), so the file is marked unclean on disk only while the stocks are being written.
//
// No screen here: what the user is asked and shown comes through ReceptionQuestions, which
// the stock-file commands answer with their dialogs and tickervue-util from its options.
#include <vector>

#include "platform/cp437.h"
#include "platform/error_code.h"
#include "stockfile/dates.h"
#include "stockfile/received_line.h"
#include "stockfile/store.h"

namespace tv {

// More errors than this and the update gives up (-13), still ending cleanly.
inline constexpr int RECEPTION_ERROR_LIMIT = 5;

struct UnknownStockAnswer {
  enum class Kind { ADD, MAPPED, IGNORE };
  Kind kind = Kind::IGNORE;
  // MAPPED: the file's stock the received line belongs to, and whether that stock takes
  // the received name (else the quotes go to it under its own name).
  int stock = 0;
  bool adoptReceivedName = false;
};

class ReceptionQuestions {
 public:
  virtual ~ReceptionQuestions() = default;
  // A received stock with a quote that the file does not know.
  virtual UnknownStockAnswer askUnknownStock(Cp437View name) = 0;
  // Every error of the update, in turn; each one counts towards the limit.
  virtual void showError(ErrorCode error) = 0;
  virtual void progress(int done, int total) { (void)done, (void)total; }
};

struct ReceptionSummary {
  int written = 0;       // file stocks that got a received line
  int added = 0;         // new stocks
  int mapped = 0;        // unknown names stored under a stock of the file
  int ignored = 0;       // lines not stored
  int errors = 0;        // errors shown
  bool abandoned = false;  // the error limit was passed
  std::vector<DayNumber> skippedDays;  // received dates older than the file's newest, not held
};

// The two dates are "JJ/MM/AA" texts as found on the pages. The lines are sorted here.
// Returns the error that stopped the update before any stock was written (already shown),
// else 0 (later errors are shown and counted in the summary).
ErrorCode storeReceivedLines(StockStore& store, std::vector<ReceivedLine> lines, Cp437View tradingDateText,
                             Cp437View pageDateText, ReceptionQuestions& questions,
                             ReceptionSummary* summary = nullptr);

}  // namespace tv
