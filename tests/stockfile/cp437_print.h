#pragma once
// Lets GoogleTest show code page 437 text in failure messages (found by argument lookup).
#include <ostream>

#include "platform/cp437.h"

namespace tv {
inline void PrintTo(const Cp437String& text, std::ostream* out) { *out << '"' << toUtf8(text) << '"'; }
}  // namespace tv
