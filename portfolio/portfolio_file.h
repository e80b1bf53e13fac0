#pragma once
// The .PRF portfolio file: a 5743-byte header (signature, counts, the 20 source stock files,
// 100 held stocks) followed by the journal's 12-byte records. The header is decoded into a
// plain record and encoded back byte for byte.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/cp437.h"
#include "stockfile/dates.h"

namespace tv {

inline constexpr std::uint16_t PORTFOLIO_SIGNATURE = 24167;
inline constexpr std::uint8_t PORTFOLIO_VERSION = 1;
inline constexpr std::size_t PORTFOLIO_HEADER_SIZE = 5743;
inline constexpr std::size_t JOURNAL_RECORD_SIZE = 12;
inline constexpr int MAX_JOURNAL_RECORDS = 350;
inline constexpr int MAX_PORTFOLIO_STOCKS = 100;
inline constexpr int MAX_SOURCE_FILES = 20;
inline constexpr std::size_t SOURCE_PATH_LENGTH = 64;
inline constexpr std::size_t PORTFOLIO_STOCK_SIZE = 44;

struct PortfolioStock {
  DayNumber quoteDate = 0;  // of the latest known quote, 0 = none
  double lastQuote = 0;     // 0 = none
  Cp437String name;         // up to 20 characters; empty = free entry
  std::uint8_t source = 0;  // 1 to 20 into sourceFiles; 0 = entered by hand
  double paid = 0;          // all purchases
  double received = 0;      // all sales and dividends
  std::int16_t shares = 0;
};

struct PortfolioHeader {
  std::uint16_t signature = PORTFOLIO_SIGNATURE;
  std::uint8_t version = PORTFOLIO_VERSION;
  std::uint16_t journalCount = 0;
  std::uint8_t stockCount = 0;
  std::uint16_t journalStart = 0;
  // Full paths of the stock files the stocks come from; an empty one ends the list.
  std::array<Cp437String, MAX_SOURCE_FILES> sourceFiles;
  std::array<PortfolioStock, MAX_PORTFOLIO_STOCKS> stocks;  // stocks[k - 1] is entry k
};

using PortfolioHeaderBytes = std::array<std::uint8_t, PORTFOLIO_HEADER_SIZE>;

PortfolioHeader decodePortfolioHeader(const PortfolioHeaderBytes& bytes);
// A new file's header when given a default-constructed record.
PortfolioHeaderBytes encodePortfolioHeader(const PortfolioHeader& header);

// Whether the bytes are a version 1 header the program can work on without reading or
// writing outside its tables: counts within the journal and the 100 entries, a full ring
// whose oldest slot is a real slot, string lengths within their fields, every source one of
// the 20 paths.
bool portfolioHeaderUsable(const PortfolioHeaderBytes& bytes);

enum class OperationKind : std::uint8_t { PURCHASE = 0, SALE = 1, DIVIDEND = 2 };

// One operation of the journal, 12 bytes in the file.
struct JournalRecord {
  std::uint8_t stock = 0;  // entry 1 to 100; 0 = a removed stock's record, never shown
  DayNumber date = 0;
  double amount = 0;
  std::int16_t shares = 0;  // 0 for a dividend
  OperationKind kind = OperationKind::PURCHASE;
};

using JournalRecordBytes = std::array<std::uint8_t, JOURNAL_RECORD_SIZE>;

JournalRecord decodeJournalRecord(const std::uint8_t* bytes);
JournalRecordBytes encodeJournalRecord(const JournalRecord& record);
// A record the program can show: its stock one of the 100 entries, a known kind.
bool journalRecordUsable(const std::uint8_t* bytes);

}  // namespace tv
