/*
 * Translates between the raw bytes of a portfolio file and its records, using fixed offsets, words
 * with the low byte first, 6-byte reals and strings led by a length byte. The two usable checks
 * look at raw bytes and belong before decoding, because the decoders do not reject bad counts,
 * sources or kinds. Each decoder and its encoder repeat the same offsets, so they must change
 * together.
 */
#include "portfolio/portfolio_file.h"

#include <algorithm>
#include <cstring>

#include "stockfile/real48.h"

namespace tv {

namespace {

constexpr std::size_t TEXT_OFFSET = 4;
constexpr char HEADER_TEXT[] = "Fichier portefeuille tickervue.";  // 31 characters
constexpr std::size_t SOURCES_OFFSET = 43;
// The tables follow each other without gaps: 43 + 20 paths of 65 bytes is 1343, and 1343 + 100
// stocks of 44 bytes is 5743, the header size.
constexpr std::size_t STOCKS_OFFSET = 1343;

std::uint16_t word(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// The low byte comes first: 24167 is stored as 103, 94.
void putWord(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value & 0xFF);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}
// A string[n]: a length byte, then n bytes; a length beyond n is cut to n.
Cp437String shortString(const std::uint8_t* p, std::size_t capacity) {
  std::size_t length = std::min<std::size_t>(p[0], capacity);
  return Cp437String(reinterpret_cast<const char*>(p + 1), length);
}
// Bytes after the text are not touched; they are 0 because encodePortfolioHeader starts from a
// zeroed array.
void putShortString(std::uint8_t* p, std::size_t capacity, Cp437View text) {
  std::size_t length = std::min(text.size(), capacity);
  p[0] = static_cast<std::uint8_t>(length);
  std::memcpy(p + 1, text.data(), length);
}
double real(const std::uint8_t* p) { return Real48::fromBytes(p).toDouble(); }
// A 6-byte real has fewer mantissa bits than a double, so the stored amount may be rounded.
void putReal(std::uint8_t* p, double value) {
  Real48 r = Real48::fromDouble(value);
  std::memcpy(p, r.bytes.data(), 6);
}

}  // namespace

bool portfolioHeaderUsable(const PortfolioHeaderBytes& bytes) {
  const std::uint8_t* b = bytes.data();
  if (word(b) != PORTFOLIO_SIGNATURE || b[37] != PORTFOLIO_VERSION) return false;
  const int journalCount = word(b + 38);
  const int journalStart = word(b + 41);
  if (journalCount > MAX_JOURNAL_RECORDS || b[40] > MAX_PORTFOLIO_STOCKS) return false;
  // Empty: no oldest slot yet (1 is what an emptied ring would keep). Otherwise the oldest is
  // a slot in use; a full ring with 0 would put its next record inside the header.
  if (journalCount == 0 ? journalStart > 1 : journalStart < 1 || journalStart > journalCount)
    return false;
  for (int i = 0; i < MAX_SOURCE_FILES; ++i)
    if (b[SOURCES_OFFSET + (SOURCE_PATH_LENGTH + 1) * i] > SOURCE_PATH_LENGTH) return false;
  for (int k = 0; k < MAX_PORTFOLIO_STOCKS; ++k) {
    const std::uint8_t* p = b + STOCKS_OFFSET + PORTFOLIO_STOCK_SIZE * k;
    // Byte 8 of an entry is the length of the name and byte 29 its source.
    if (p[8] > 20 || p[29] > MAX_SOURCE_FILES) return false;
  }
  return true;
}

// Layout: stock at 0, date at 1, amount at 3, shares at 9, kind at 11. The kind is cast unchecked,
// so journalRecordUsable must have accepted the bytes.
JournalRecord decodeJournalRecord(const std::uint8_t* p) {
  JournalRecord record;
  record.stock = p[0];
  record.date = word(p + 1);
  record.amount = real(p + 3);
  // The cast restores the sign: a stored 65535 is -1 share.
  record.shares = static_cast<std::int16_t>(word(p + 9));
  record.kind = static_cast<OperationKind>(p[11]);
  return record;
}

JournalRecordBytes encodeJournalRecord(const JournalRecord& record) {
  JournalRecordBytes bytes{};
  std::uint8_t* p = bytes.data();
  p[0] = record.stock;
  putWord(p + 1, record.date);
  putReal(p + 3, record.amount);
  putWord(p + 9, static_cast<std::uint16_t>(record.shares));
  p[11] = static_cast<std::uint8_t>(record.kind);
  return bytes;
}

// Stock 0 is accepted, since a removed stock's records keep their slots in the ring.
bool journalRecordUsable(const std::uint8_t* p) {
  return p[0] <= MAX_PORTFOLIO_STOCKS && p[11] <= static_cast<std::uint8_t>(OperationKind::DIVIDEND);
}

PortfolioHeader decodePortfolioHeader(const PortfolioHeaderBytes& bytes) {
  const std::uint8_t* b = bytes.data();
  PortfolioHeader header;
  header.signature = word(b);
  header.version = b[37];
  header.journalCount = word(b + 38);
  header.stockCount = b[40];
  header.journalStart = word(b + 41);
  for (int i = 0; i < MAX_SOURCE_FILES; ++i)
    header.sourceFiles[i] = shortString(b + SOURCES_OFFSET + (SOURCE_PATH_LENGTH + 1) * i,
                                        SOURCE_PATH_LENGTH);
  for (int k = 0; k < MAX_PORTFOLIO_STOCKS; ++k) {
    const std::uint8_t* p = b + STOCKS_OFFSET + PORTFOLIO_STOCK_SIZE * k;
    PortfolioStock& stock = header.stocks[k];
    stock.quoteDate = word(p);
    stock.lastQuote = real(p + 2);
    // The length byte and 20 characters take bytes 8 to 28, just before the source at 29.
    stock.name = shortString(p + 8, 20);
    stock.source = p[29];
    stock.paid = real(p + 30);
    stock.received = real(p + 36);
    stock.shares = static_cast<std::int16_t>(word(p + 42));
  }
  return header;
}

PortfolioHeaderBytes encodePortfolioHeader(const PortfolioHeader& header) {
  PortfolioHeaderBytes bytes{};
  std::uint8_t* b = bytes.data();
  putWord(b, header.signature);
  // Neither the check nor the decoder reads bytes 2 to 36, so every save writes these constants
  // whatever the loaded file had there.
  b[2] = 8;
  b[3] = 8;
  // The 31 characters fill bytes 4 to 34, without the closing zero.
  std::memcpy(b + TEXT_OFFSET, HEADER_TEXT, sizeof HEADER_TEXT - 1);
  b[35] = 0;
  b[36] = 26;
  b[37] = header.version;
  putWord(b + 38, header.journalCount);
  b[40] = header.stockCount;
  putWord(b + 41, header.journalStart);
  for (int i = 0; i < MAX_SOURCE_FILES; ++i)
    putShortString(b + SOURCES_OFFSET + (SOURCE_PATH_LENGTH + 1) * i, SOURCE_PATH_LENGTH,
                   header.sourceFiles[i]);
  for (int k = 0; k < MAX_PORTFOLIO_STOCKS; ++k) {
    std::uint8_t* p = b + STOCKS_OFFSET + PORTFOLIO_STOCK_SIZE * k;
    const PortfolioStock& stock = header.stocks[k];
    putWord(p, stock.quoteDate);
    putReal(p + 2, stock.lastQuote);
    putShortString(p + 8, 20, stock.name);
    p[29] = stock.source;
    putReal(p + 30, stock.paid);
    putReal(p + 36, stock.received);
    putWord(p + 42, static_cast<std::uint16_t>(stock.shares));
  }
  return bytes;
}

}  // namespace tv
