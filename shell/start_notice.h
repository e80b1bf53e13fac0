#pragma once
// Problems met in the settings file, shown once at start-up in a box over the empty screen
// until a key or a click. They also go to standard error, but a user of the full-screen
// program reads that only after the run, when the setting has long done its harm.
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tui/screen.h"
#include "tui/window_stack.h"

namespace tv {

inline constexpr int START_NOTICE_WIDTH = 76;  // characters of text per line of the box
inline constexpr int START_NOTICE_LINES = 14;  // lines of warnings, the rest summed up

// The box's lines from the warnings as loadSettings words them (UTF-8, one per line): the
// settings file named once and left out of each line that begins with it, long lines
// wrapped at a blank, and no more than START_NOTICE_LINES of them. Empty without warnings.
std::vector<Cp437String> startNoticeLines(const std::string& warnings, const std::string& settingsFile);

// Shows the lines in a box, waits for a key (taken) or a click, and repaints the windows.
void showStartNotice(Screen& screen, WindowStack& windows, const std::vector<Cp437String>& lines);

}  // namespace tv
