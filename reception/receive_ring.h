#pragma once
// The 200-byte receive ring between the serial interrupt routine and the foreground. One
// producer (the routine: writes head and the data bytes) and one consumer (the foreground:
// writes tail); each changes count by one indivisible step, the producer after it stored the
// byte, the consumer after it took it, and no other lock is taken. Indices run 1..200.
#include <array>
#include <atomic>
#include <cstdint>

namespace tv {

inline constexpr std::int16_t RING_CAPACITY = 200;

class ReceiveRing {
 public:
  // Producer side. False (the byte dropped, nothing marked) when 200 bytes are waiting.
  bool put(std::uint8_t byte) {
    if (count_.load(std::memory_order_acquire) >= RING_CAPACITY) return false;
    data_[head_] = byte;
    head_ = head_ == RING_CAPACITY ? 1 : head_ + 1;
    count_.fetch_add(1, std::memory_order_release);
    return true;
  }

  // Consumer side. False when empty.
  bool take(std::uint8_t& byte) {
    if (count_.load(std::memory_order_acquire) == 0) return false;
    byte = data_[tail_];
    tail_ = tail_ == RING_CAPACITY ? 1 : tail_ + 1;
    count_.fetch_sub(1, std::memory_order_acq_rel);
    return true;
  }

  // Consumer side: takes out everything waiting. The indices are the producer's and the
  // consumer's own, so emptying while bytes may arrive goes through take.
  void discard() {
    std::uint8_t byte;
    while (take(byte)) {
    }
  }

  // Only while no producer runs (at start-up, and in tests).
  void reset() {
    count_.store(0);
    head_ = 1;
    tail_ = 1;
  }

  std::int16_t count() const { return count_.load(std::memory_order_acquire); }
  std::uint16_t head() const { return head_; }
  std::uint16_t tail() const { return tail_; }

 private:
  std::atomic<std::int16_t> count_{0};
  std::uint16_t head_ = 1;
  std::uint16_t tail_ = 1;
  std::array<std::uint8_t, RING_CAPACITY + 1> data_{};  // index 0 unused
};

}  // namespace tv
