// The real clock reads the host's local time; the BIOS tick counter is the time since local
// midnight in ticks, so it wraps at midnight as the PC's did.
#include "platform/clock.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace tv {
namespace {

struct LocalNow {
  struct tm local {};
  long nanoseconds = 0;
};

LocalNow localNow() {
  LocalNow now;
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  localtime_r(&ts.tv_sec, &now.local);
  now.nanoseconds = ts.tv_nsec;
  return now;
}

}  // namespace

std::uint32_t RealClock::ticksSinceMidnight() {
  LocalNow now = localNow();
  double seconds = now.local.tm_hour * 3600.0 + now.local.tm_min * 60.0 + now.local.tm_sec +
                   static_cast<double>(now.nanoseconds) / 1e9;
  auto ticks = static_cast<std::uint32_t>(seconds * TICKS_PER_SECOND);
  return ticks % TICKS_PER_DAY;  // a leap second must not read as the next day
}

void RealClock::sleepMs(std::uint32_t milliseconds) {
  struct timespec rest {
    static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L
  };
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

DosDate RealClock::today() {
  LocalNow now = localNow();
  return DosDate{now.local.tm_year + 1900, now.local.tm_mon + 1, now.local.tm_mday};
}

// Fractions of a tick carry over, so many short waits add up to the same ticks as one long one.
void VirtualClock::advanceMs(std::uint32_t milliseconds) {
  elapsedMs_ += milliseconds;
  fraction_ += static_cast<double>(milliseconds) * TICKS_PER_SECOND / 1000.0;
  double whole = std::floor(fraction_);
  fraction_ -= whole;
  auto ticks = static_cast<std::uint64_t>(whole);
  advanceTicks(static_cast<std::uint32_t>(ticks % TICKS_PER_DAY));
}

}  // namespace tv
