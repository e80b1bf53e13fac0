// The storing of a reception alone, for the crash test to kill: FILE.BRS in the current
// directory gets the lines of LINES (one "NAME;REFERENCE;LATEST" a line) for the trading date
// and the page date given, unknown stocks added. Exit 0 when stored.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <limits.h>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/memory.h"
#include "stockfile/received_line.h"
#include "stockfile/received_quotes.h"
#include "stockfile/store.h"

namespace {

using namespace tv;

class AddEverything final : public ReceptionQuestions {
 public:
  UnknownStockAnswer askUnknownStock(Cp437View) override {
    UnknownStockAnswer a;
    a.kind = UnknownStockAnswer::Kind::ADD;
    return a;
  }
  void showError(ErrorCode e) override { std::fprintf(stderr, "error %d\n", e); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: store_reception FILE.BRS LINES JJ/MM/AA JJ/MM/AA\n", stderr);
    return 1;
  }
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return 1;
  DosFileSystem files;
  files.mapDrive('C', cwd);
  files.setCurrentDrive('C');
  RealClock clock;
  Memory memory;
  StockStore store(files, clock, memory);
  store.initStore();
  if (store.openStockFile(asCp437("C:\\" + std::string(argv[1]))) != OK) return 1;
  std::vector<ReceivedLine> lines;
  std::ifstream in(argv[2]);
  std::string line;
  while (std::getline(in, line)) {
    const auto a = line.find(';'), b = line.rfind(';');
    if (a == std::string::npos || a == b) continue;
    const double reference = std::stod(line.substr(a + 1, b - a - 1));
    const double latest = std::stod(line.substr(b + 1));
    lines.push_back({receivedLineText(asCp437(line.substr(0, a)), reference, latest), reference, latest});
  }
  AddEverything questions;
  ReceptionSummary summary;
  const ErrorCode e = storeReceivedLines(store, std::move(lines), asCp437(std::string(argv[3])),
                                         asCp437(std::string(argv[4])), questions, &summary);
  return e == OK && summary.errors == 0 ? 0 : 1;
}
