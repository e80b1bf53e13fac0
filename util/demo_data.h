#pragma once
// The demo data: a stock file of about forty French stocks over more than two years of
// trading days ending today, and the minitel command that fetches them.
#include "platform/clock.h"
#include "platform/cp437.h"
#include "stockfile/store.h"

namespace tv::util {

// Deterministic for a given today's date.
ErrorCode writeDemoData(StockStore& store, Clock& clock, Cp437View stockPath, Cp437View commandPath);

}  // namespace tv::util
