#include "platform/memory.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(Memory, BudgetShrinksAsBuffersAreTakenAndComesBack) {
  Memory memory;
  EXPECT_EQ(memory.maxAvail(), Memory::PLENTY);
  memory.take(60000);
  EXPECT_EQ(memory.maxAvail(), Memory::PLENTY);  // no budget: the host has plenty
  memory.give(60000);

  memory.setBudget(50000);
  EXPECT_EQ(memory.maxAvail(), 50000u);
  memory.take(47000);
  EXPECT_EQ(memory.maxAvail(), 3000u);
  memory.take(10000);  // more than the budget: nothing left, not a wrap-around
  EXPECT_EQ(memory.maxAvail(), 0u);
  memory.give(57000);
  EXPECT_EQ(memory.maxAvail(), 50000u);
  memory.give(1);  // giving back more than was taken stays at zero taken
  EXPECT_EQ(memory.maxAvail(), 50000u);
  memory.setBudget(std::nullopt);
  EXPECT_EQ(memory.maxAvail(), Memory::PLENTY);
}

}  // namespace
}  // namespace tv
