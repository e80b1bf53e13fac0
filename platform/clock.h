#pragma once
// BIOS ticks since midnight (1193182 / 65536 per second), millisecond waits and the system
// date. Every wait and time-out of the program goes through a Clock, so tests run on a
// virtual clock that they advance.
#include <cstdint>

namespace tv {

inline constexpr double TICKS_PER_SECOND = 1193182.0 / 65536.0;
inline constexpr std::uint32_t TICKS_PER_DAY = 0x1800B0;

struct DosDate {
  int year = 1986;  // four digits
  int month = 1;
  int day = 1;
};

// Ticks from start to now. The count starts again from 0 at midnight, so a deadline is always
// the time gone by since its start compared with its length, never a sum compared with now.
inline std::uint32_t ticksSince(std::uint32_t start, std::uint32_t now) {
  return now >= start ? now - start : now + TICKS_PER_DAY - start;
}

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t ticksSinceMidnight() = 0;
  virtual void sleepMs(std::uint32_t milliseconds) = 0;
  virtual DosDate today() = 0;
  // Low 16 bits of the tick counter, as the program's deadlines use them.
  std::uint16_t biosTicks() { return static_cast<std::uint16_t>(ticksSinceMidnight()); }
};

class RealClock final : public Clock {
 public:
  std::uint32_t ticksSinceMidnight() override;
  void sleepMs(std::uint32_t milliseconds) override;
  DosDate today() override;
};

// Time moves only when the test (or a sleep) moves it.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(DosDate date = {2026, 12, 22}, std::uint32_t ticks = 0)
      : date_(date), ticks_(ticks) {}
  std::uint32_t ticksSinceMidnight() override { return ticks_; }
  void sleepMs(std::uint32_t milliseconds) override { advanceMs(milliseconds); }
  DosDate today() override { return date_; }

  void advanceTicks(std::uint32_t ticks) { ticks_ = (ticks_ + ticks) % TICKS_PER_DAY; }
  void advanceMs(std::uint32_t milliseconds);
  void setDate(DosDate date) { date_ = date; }
  std::uint64_t elapsedMs() const { return elapsedMs_; }

 private:
  DosDate date_;
  std::uint32_t ticks_;
  double fraction_ = 0;  // ticks not yet whole
  std::uint64_t elapsedMs_ = 0;
};

}  // namespace tv
