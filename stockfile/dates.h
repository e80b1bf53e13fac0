#pragma once
// Every date is a DayNumber: day 1 is 01/01/86, 0 is "no date". Two-digit years 86-99 are
// 1986-1999 and 00-85 are 2000-2085; the day-number formula and the leap rule (year
// divisible by 4) hold unchanged through 2085.
#include <cstdint>

#include "platform/clock.h"
#include "platform/cp437.h"

namespace tv {

using DayNumber = std::uint16_t;

// Exactly 8 characters "JJ/MM/AA".
Cp437String dayToText(DayNumber day);
// 0 when the text is not a date; day and month are not range-checked.
DayNumber textToDay(Cp437View text);
Cp437String todayText(Clock& clock);
DayNumber todayDay(Clock& clock);

}  // namespace tv
