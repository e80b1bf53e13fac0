#pragma once
// The stock file store: the .BRS byte layout and the operations every subsystem uses to read
// and change the open stock file. In memory: the name index, the chronological date table,
// the minitel command block and, on request, one stock's quotes as reals; on disk quotes are
// 16-bit integers scaled per stock. The file is opened for each operation and closed again,
// except through an update of received quotes, when it stays open until endUpdate. Every
// change reaches the file whole or not at all, through a journal beside it (COTES.$$$), which
// the next opening finishes when the program was stopped half-way. A file that cannot be
// written is read; changing it then fails with the system's error.
//
// Numbering: stock numbers are name-index entry numbers, 1 to stockCount (they change when
// the index is re-sorted); date indices are 1 to dateCount, oldest first; date slots are ring
// positions 1 to maxQuotes; blocks are 1 to blockCount, slots in a block 1 to 30.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/error_code.h"
#include "messages/error_codes.h"
#include "platform/memory.h"
#include "stockfile/dates.h"

namespace tv {

inline constexpr int MAX_STOCKS = 1000;
inline constexpr int MAX_DATES = 1000;
inline constexpr int MIN_DATES = 3;
inline constexpr int MAX_BLOCKS = 34;
inline constexpr int SLOTS_PER_BLOCK = 30;
inline constexpr int STOCK_NAME_LENGTH = 20;
inline constexpr std::size_t STOCK_HEADER_SIZE = 225;
inline constexpr std::size_t BLOCK_HEAD_SIZE = 661;
inline constexpr std::size_t COMMAND_BLOCK_SIZE = 2024;
inline constexpr std::size_t BLOCK_BUFFER_SIZE = 60000;
inline constexpr std::size_t SERIES_BUFFER_SIZE = 6021;  // name with its length byte + 1000 reals
inline constexpr std::uint16_t STOCK_FILE_SIGNATURE = 19021;
inline constexpr std::uint8_t STOCK_FILE_VERSION = 2;
inline constexpr std::uint16_t COMMAND_FILE_SIGNATURE = 19022;
inline constexpr std::uint8_t COMMAND_FILE_VERSION = 1;
inline constexpr double MAX_STORED_QUOTE = 655350.0;

// The 2024-byte minitel command block: string[20] name, a byte, key count, 2000 key bytes.
using CommandBlock = std::array<std::uint8_t, COMMAND_BLOCK_SIZE>;

struct StockIndexEntry {
  Cp437String name;           // 20 characters, blank-padded
  std::uint8_t slot = 0;      // 1 to 30
  std::uint8_t block = 0;     // 1 to 34
  std::uint8_t unitType = 0;  // 1 to 4; 0 = deleted
  bool live() const { return unitType != 0; }
};

struct StockSeries {
  Cp437String name;
  // quotes[i - 1] belongs to date index i; 0 = no quote that day.
  std::array<double, MAX_DATES> quotes{};
};

struct DateSlotResult {
  int slot = 0;
  bool present = false;
};

struct SlotLookup {
  int stock = 0;
  bool live = false;
};

class StockStore {
 public:
  StockStore(DosFileSystem& files, Clock& clock, Memory& memory);
  ~StockStore();
  StockStore(const StockStore&) = delete;
  StockStore& operator=(const StockStore&) = delete;

  void initStore();
  ErrorCode createStockFile(Cp437View path, int maxQuotes);
  ErrorCode openStockFile(Cp437View path);
  ErrorCode closeStockFile();

  ErrorCode loadSeries(int stock);
  ErrorCode storeSeries(int stock);
  int findStockByName(Cp437View name) const;  // -1 when no live stock has it
  std::optional<SlotLookup> findStockBySlot(int block, int slot) const;
  ErrorCode addStock(Cp437View name, int slotA, int slotB, double quoteA, double quoteB);
  ErrorCode writeQuotePair(int stock, int slotA, int slotB, double quoteA, double quoteB,
                           bool keepA, bool keepB);
  ErrorCode renameStock(int stock, Cp437View name);
  ErrorCode deleteStock(int stock);

  // An update reaches the file whole at endUpdate, or not at all: cancelUpdate drops it, and
  // so does a program that stops before endUpdate.
  ErrorCode findOrAddDate(DayNumber day, DateSlotResult& result);
  ErrorCode endUpdate();
  ErrorCode cancelUpdate();
  // Every live stock of `block` in turn: its quotes by date slot (quotesBySlot[s - 1], 0 where
  // the slot holds no date), which `change` edits; it answers whether the stock's unit is to
  // be chosen again from its largest quote (else its unit stays and the new quotes must fit).
  using BlockSeriesChange = std::function<bool(int stock, std::vector<double>& quotesBySlot)>;
  ErrorCode rewriteBlockQuotes(int block, const BlockSeriesChange& change);
  ErrorCode loadBlockQuotes(int block);
  ErrorCode saveBlockQuotes(int block);

  ErrorCode saveCommandBlock();
  ErrorCode reloadCommandBlock();
  ErrorCode writeCommandFile(const CommandBlock& command, Cp437View path);
  ErrorCode readCommandFile(CommandBlock& command, Cp437View path);

  void releaseSeriesCache();
  static double unitOf(int unitType);
  // The unit type chosen for a largest quote M.
  static std::uint8_t unitTypeFor(double largestQuote);

  // Called by openStockFile when the file was left in the middle of an update
  // (the user interface shows message box 1033 from it).
  void setUncleanFileNotice(std::function<void()> notice);

  // The model, read by callers after a successful operation.
  const Cp437String& stockFileName() const;
  bool fileLoaded() const;
  int maxQuotes() const;
  int dateCount() const;
  int stockCount() const;
  int blockCount() const;
  int oldestSlot() const;
  int newestSlot() const;
  bool cleanFlag() const;
  bool updateInProgress() const;
  const std::vector<DayNumber>& dates() const;  // dates()[i - 1] is date index i
  DayNumber date(int index) const;             // 1-based; 0 outside 1..dateCount
  int slotOfDateIndex(int index) const;         // ring slot holding date index i
  const StockIndexEntry& entry(int stock) const;
  const std::vector<StockIndexEntry>& entries() const;
  const StockSeries* currentSeries() const;
  int currentSeriesStock() const;
  CommandBlock& commandBlock();
  const CommandBlock& commandBlock() const;
  // The command's name without its length byte (string[20] at the head of the block).
  Cp437String commandName() const;

  // The series last loaded may be edited in place before storeSeries.
  StockSeries* mutableCurrentSeries();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tv
