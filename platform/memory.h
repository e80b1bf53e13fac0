#pragma once
// Free-memory queries for the program's "check, then allocate" rule. The host answers
// plenty; a test budget makes the shortage paths run.
#include <cstddef>
#include <algorithm>
#include <optional>

namespace tv {

class Memory {
 public:
  // Largest block the program may take now (DOS MaxAvail).
  std::size_t maxAvail() const { return budget_ ? *budget_ - std::min(*budget_, taken_) : PLENTY; }
  // Bookkeeping of what the program holds, so a budget shrinks as buffers are taken.
  void take(std::size_t bytes) { taken_ += bytes; }
  void give(std::size_t bytes) { taken_ -= std::min(taken_, bytes); }
  void setBudget(std::optional<std::size_t> bytes) { budget_ = bytes; }

  static constexpr std::size_t PLENTY = 512u * 1024u;

 private:
  std::optional<std::size_t> budget_;
  std::size_t taken_ = 0;
};

}  // namespace tv
