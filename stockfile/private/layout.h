#pragma once
// Byte positions of the stock file and the minitel command file, and little-endian access.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stockfile/store.h"

namespace tv::store_layout {

inline constexpr std::size_t H_SIGNATURE = 0;
inline constexpr std::size_t H_TITLE = 4;
inline constexpr std::size_t H_FIRST_DATE = 37;
inline constexpr std::size_t H_AU = 45;
inline constexpr std::size_t H_LAST_DATE = 49;
inline constexpr std::size_t H_CLEAN_FLAG = 59;
inline constexpr std::size_t H_VERSION = 60;
inline constexpr std::size_t H_MAX_QUOTES = 61;
inline constexpr std::size_t H_SLOT_COUNTER = 63;
inline constexpr std::size_t H_OLDEST_SLOT = 65;
inline constexpr std::size_t H_NEWEST_SLOT = 67;
inline constexpr std::size_t H_BLOCK_COUNT = 69;
inline constexpr std::size_t DATE_TEXT_LENGTH = 8;
inline constexpr std::size_t COMMAND_HEAD_SIZE = 36;

// Code page 437: 0x82 is e acute.
inline constexpr std::string_view STOCK_TITLE = "Fichier de donn\x82" "es tickervue. du ";
inline constexpr std::string_view STOCK_AU = " au ";
inline constexpr std::string_view COMMAND_TITLE = "Fichier de commandes minitel.";
static_assert(STOCK_TITLE.size() == 33 && COMMAND_TITLE.size() == 29);

constexpr std::size_t blockOffsetField(int block) { return 66 + 4 * static_cast<std::size_t>(block); }
constexpr std::size_t headNameOffset(int slot) { return 1 + 21 * static_cast<std::size_t>(slot - 1); }
constexpr std::size_t headTypeOffset(int slot) { return 631 + static_cast<std::size_t>(slot - 1); }
constexpr std::uint32_t commandBlockOffset(int maxQuotes) {
  return static_cast<std::uint32_t>(STOCK_HEADER_SIZE + 2 * maxQuotes);
}

inline std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t get32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace tv::store_layout
