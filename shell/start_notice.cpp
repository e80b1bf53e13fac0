// The settings problems box of start-up.
#include "shell/start_notice.h"

#include <algorithm>
#include <sstream>

namespace tv {

namespace {

using namespace tv::literals;

// Code page 437 has no ellipsis, which the warnings put in place of a hidden name.
std::string withoutEllipsis(std::string text) {
  for (std::size_t at; (at = text.find("\xE2\x80\xA6")) != std::string::npos;) text.replace(at, 3, "...");
  return text;
}

void wrapInto(Cp437View text, std::vector<Cp437String>& out, Cp437View indent) {
  Cp437String rest(text);
  bool first = true;
  while (!rest.empty()) {
    const std::size_t room = START_NOTICE_WIDTH - (first ? 0 : indent.size());
    Cp437String piece = rest;
    if (rest.size() > room) {
      std::size_t cut = rest.rfind(' ', room);
      if (cut == Cp437String::npos || cut == 0) cut = room;
      piece = rest.substr(0, cut);
      rest = rest.substr(std::min(rest.size(), cut + (rest[cut] == ' ' ? 1 : 0)));
    } else {
      rest.clear();
    }
    out.push_back(first ? piece : Cp437String(indent) + piece);
    first = false;
  }
}

}  // namespace

std::vector<Cp437String> startNoticeLines(const std::string& warnings, const std::string& settingsFile) {
  std::vector<Cp437String> out;
  if (warnings.empty()) return out;
  const std::string prefix = settingsFile.empty() ? std::string() : settingsFile + " : ";
  std::vector<std::string> problems;
  std::istringstream in(warnings);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) problems.push_back(line);
  bool named = !prefix.empty() && std::all_of(problems.begin(), problems.end(), [&](const std::string& p) {
    return p.compare(0, prefix.size(), prefix) == 0;
  });
  if (named) wrapInto(fromUtf8("Dans " + settingsFile + " :"), out, "  ");
  std::size_t shown = 0;
  for (const std::string& problem : problems) {
    std::vector<Cp437String> wrapped;
    wrapInto(fromUtf8(withoutEllipsis(named ? problem.substr(prefix.size()) : problem)), wrapped, "  ");
    if (out.size() + wrapped.size() > static_cast<std::size_t>(START_NOTICE_LINES)) break;
    out.insert(out.end(), wrapped.begin(), wrapped.end());
    ++shown;
  }
  if (shown < problems.size())
    out.push_back(fromUtf8("et " + std::to_string(problems.size() - shown) +
                           " autre(s), sur la sortie d'erreur"));
  return out;
}

void showStartNotice(Screen& screen, WindowStack& windows, const std::vector<Cp437String>& lines) {
  if (lines.empty()) return;
  const Cp437String closing = "Une touche pour continuer."_cp;
  const int height = static_cast<int>(lines.size()) + 4;  // frame, lines, blank, closing line
  const int x1 = 1, x2 = x1 + START_NOTICE_WIDTH + 3;  // the whole width
  const int y1 = std::max(2, (SCREEN_ROWS - height) / 2), y2 = y1 + height - 1;
  const ScreenRect saved = screen.clip();
  screen.setClip(FULL_SCREEN);
  const std::uint16_t normal = screen.attr(ATTR_NORMAL);
  screen.fillRect(x1, y1, x2, y2, normal);
  screen.drawFrame(x1, y1, x2, y2, screen.attr(ATTR_FRAME_ACTIVE), screen.attr(ATTR_FRAME_ACTIVE),
                   DOUBLE_FRAME, " Réglages "_cp);
  for (std::size_t i = 0; i < lines.size(); ++i)
    screen.writeAt(lines[i], y1 + 1 + static_cast<int>(i), x1 + 2, normal);
  screen.writeAt(closing, y2 - 1, x1 + 2, screen.attr(ATTR_STATUS));
  screen.hideCursor();
  for (;;) {
    if (screen.getKey() != KEY_NONE) break;
    MousePosition position;
    if (screen.mousePressed(0, position) || screen.mousePressed(1, position)) break;
  }
  screen.fillRect(x1, y1, x2, y2, normal);
  screen.setClip(saved);
  windows.repaintAll();
}

}  // namespace tv
