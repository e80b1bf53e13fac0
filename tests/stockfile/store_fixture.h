#pragma once
// A stock store on a fresh temporary directory mapped as drive C:, and ways to look at its
// files byte by byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "stockfile/dates.h"
#include "stockfile/private/layout.h"
#include "stockfile/store.h"
#include "tests/stockfile/cp437_print.h"
#include "tests/support/scratch_store.h"

namespace tv {

using Bytes = std::vector<std::uint8_t>;

class StoreTest : public ::testing::Test {
 protected:
  std::string host(const char* name) const { return dir_ + "/" + name; }

  Bytes readBytes(const char* name) const {
    std::ifstream in(host(name), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void writeBytes(const char* name, const Bytes& bytes) const {
    std::ofstream out(host(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::uint16_t word(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
  static std::uint32_t dword(const Bytes& b, std::size_t at) { return store_layout::get32(b.data() + at); }

  // Every handle the store opened has been closed again: the process holds the descriptors
  // it held when the test began.
  static std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }
  bool noFileOpen() const { return openDescriptors() == baseDescriptors_; }
  std::size_t baseDescriptors_ = openDescriptors();

  // A 20-character stock name.
  static Cp437String name20(const char* name) {
    Cp437String n(name);
    n.resize(STOCK_NAME_LENGTH, ' ');
    return n;
  }

  // Creates and opens `name` with the given dates already added through an update.
  void makeFile(const char* name, int maxQuotes, std::initializer_list<const char*> dates = {}) {
    ASSERT_EQ(store_.createStockFile(name, maxQuotes), OK);
    ASSERT_EQ(store_.openStockFile(name), OK);
    if (dates.size() == 0) return;
    DateSlotResult r;
    for (const char* d : dates) ASSERT_EQ(store_.findOrAddDate(textToDay(d), r), OK);
    ASSERT_EQ(store_.endUpdate(), OK);
  }

  std::vector<double> quotesOf(const char* name) {
    int stock = store_.findStockByName(name20(name));
    EXPECT_GT(stock, 0) << name;
    if (stock <= 0) return {};
    EXPECT_EQ(store_.loadSeries(stock), OK);
    const StockSeries* s = store_.currentSeries();
    return std::vector<double>(s->quotes.begin(), s->quotes.begin() + store_.dateCount());
  }

  test::ScratchStore world_{"tv-store", DosDate{2026, 12, 22}};
  const std::string& dir_ = world_.dir.path();
  DosFileSystem& files_ = world_.files;
  VirtualClock& clock_ = world_.clock;
  Memory& memory_ = world_.memory;
  StockStore& store_ = world_.store;
};

}  // namespace tv
