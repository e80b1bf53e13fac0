#pragma once
// A stock store on drive C: over a host directory, and stock files made through it: what the
// tests of the store, the formula engine and the portfolio, the benchmarks and the fuzz
// targets all start from.
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/memory.h"
#include "stockfile/dates.h"
#include "stockfile/store.h"
#include "tests/support/temp_directory.h"

namespace tv::test {

// A temporary directory that must exist: a benchmark or a fuzz target without one has nothing
// to run on, so it stops here with a message.
class ScratchDirectory : public TempDirectory {
 public:
  explicit ScratchDirectory(std::string_view prefix);
};

// The store and the services it runs on, with C: (the current drive) mapped on a host
// directory. A fuzz target makes one per input over a directory it keeps.
struct DriveStore {
  explicit DriveStore(const std::string& hostDirectory, DosDate today = VirtualClock{}.today());
  DriveStore(const DriveStore&) = delete;
  DriveStore& operator=(const DriveStore&) = delete;

  DosFileSystem files;
  VirtualClock clock;
  Memory memory;
  StockStore store{files, clock, memory};
};

struct StockQuotes {
  std::string name;            // padded to 20 characters when written
  std::vector<double> quotes;  // one per date index, 0 for none
};

Cp437String paddedName(std::string_view name);
std::vector<DayNumber> daysOf(const std::vector<std::string>& texts);  // "JJ/MM/AA" each

// Writes path (a DOS path) through the store: the trading days, then each stock with its
// quotes; leaves it open. maxQuotes 0 is the days' count (at least MIN_DATES). Throws
// std::runtime_error naming the operation that failed.
void buildStockFile(StockStore& store, Cp437View path, const std::vector<DayNumber>& days,
                    const std::vector<StockQuotes>& stocks, int maxQuotes = 0);

namespace detail {
// Comes first among ScratchStore's bases, so that the drive is mapped on a directory that exists.
struct ScratchDirectoryFirst {
  explicit ScratchDirectoryFirst(std::string_view prefix) : dir(prefix) {}
  ScratchDirectory dir;
};
}  // namespace detail

// A DriveStore over a fresh directory of its own (dir), removed with it.
struct ScratchStore : detail::ScratchDirectoryFirst, DriveStore {
  explicit ScratchStore(std::string_view prefix = "tv-store", DosDate today = VirtualClock{}.today())
      : ScratchDirectoryFirst(prefix), DriveStore(dir.path(), today) {}

  void build(const std::vector<DayNumber>& days, const std::vector<StockQuotes>& stocks,
             const char* name = "C:\\TEST.BRS") {
    buildStockFile(store, asCp437(name), days, stocks);
  }
  int stock(std::string_view name) const { return store.findStockByName(paddedName(name)); }
};

// The file operations a store's walk costs (open, create, read, write, seek, close), as the
// benchmarks count them per block.
std::uint64_t fileOperations(const DosFileSystem& files);

}  // namespace tv::test
