#include "tui/window_stack.h"

#include <algorithm>
#include <utility>

namespace tv {

ScreenRect normalised(ScreenRect rect) {
  if (rect.x1 > rect.x2) std::swap(rect.x1, rect.x2);
  if (rect.y1 > rect.y2) std::swap(rect.y1, rect.y2);
  return rect;
}

bool intersect(const ScreenRect& a, const ScreenRect& b, ScreenRect* intersection) {
  const ScreenRect r = normalised(a);
  const ScreenRect s = normalised(b);
  const ScreenRect i{std::max(r.x1, s.x1), std::max(r.y1, s.y1), std::min(r.x2, s.x2),
                     std::min(r.y2, s.y2)};
  if (i.x1 > i.x2 || i.y1 > i.y2) return false;
  if (intersection != nullptr) *intersection = i;
  return true;
}

void WindowStack::pushWindow(const ScreenRect& rect, Window* window, bool keepInterior) {
  // Entries are copied out before a call: the callee may draw, and nothing it does to the
  // stack may leave us with a dangling reference.
  if (!windows_.empty()) {
    const ScreenWindow below = windows_.back();
    if (below.window) below.window->activate(false);
  }
  windows_.push_back(ScreenWindow{window, rect});
  if (!keepInterior)
    screen_.fillRect(rect.x1 + 1, rect.y1 + 1, rect.x2 - 1, rect.y2 - 1,
                     screen_.attr(ATTR_NORMAL));
  if (window) window->paint(rect);
  screen_.setClip(FULL_SCREEN);
  if (window) window->activate(true);
}

ErrorCode WindowStack::popWindow() {
  if (windows_.empty()) return OK;
  const ScreenWindow removed = std::move(windows_.back());
  windows_.pop_back();
  screen_.setClip(FULL_SCREEN);
  const ScreenRect area = normalised(removed.rect);
  screen_.fillRect(area.x1, area.y1, area.x2, area.y2, screen_.attr(ATTR_NORMAL));
  if (!windows_.empty()) {
    const ScreenWindow top = windows_.back();
    if (top.window) top.window->activate(true);
  }
  repaint(area);
  return OK;
}

void WindowStack::repaintAll() { repaint(FULL_SCREEN); }

bool WindowStack::holds(const Window* window) const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [window](const ScreenWindow& entry) { return entry.window == window; });
}

// The queue holds, bottom window first, the part of each window that lies in the area; each
// piece is painted minus the pieces after it, which belong to windows higher on the stack.
void WindowStack::repaint(const ScreenRect& area) {
  struct Piece {
    ScreenWindow window;
    ScreenRect rect;
  };
  std::vector<Piece> queue;
  for (const ScreenWindow& window : windows_) {
    ScreenRect part;
    if (intersect(area, window.rect, &part)) queue.push_back(Piece{window, part});
  }
  std::vector<ScreenRect> occluders;
  occluders.reserve(queue.size());
  for (const Piece& piece : queue) occluders.push_back(piece.rect);
  for (std::size_t i = 0; i < queue.size(); ++i) paintPiece(queue[i].window, queue[i].rect, occluders, i + 1);
  screen_.setClip(FULL_SCREEN);
}

void WindowStack::paintPiece(const ScreenWindow& window, const ScreenRect& rect,
                             const std::vector<ScreenRect>& occluders, std::size_t next) {
  if (window.window == nullptr) return;
  if (next >= occluders.size()) {
    window.window->paint(rect);
    return;
  }
  const ScreenRect r = normalised(rect);
  const ScreenRect o = normalised(occluders[next]);
  ScreenRect i;
  if (!intersect(r, o, &i)) {
    paintPiece(window, r, occluders, next + 1);
    return;
  }
  const auto below = [](std::uint8_t value) { return static_cast<std::uint8_t>(value - 1); };
  const auto above = [](std::uint8_t value) { return static_cast<std::uint8_t>(value + 1); };
  if (o.y1 > r.y1) paintPiece(window, {r.x1, r.y1, r.x2, below(i.y1)}, occluders, next + 1);
  if (o.x1 > r.x1) paintPiece(window, {r.x1, i.y1, below(i.x1), i.y2}, occluders, next + 1);
  if (o.x2 < r.x2) paintPiece(window, {above(i.x2), i.y1, r.x2, i.y2}, occluders, next + 1);
  if (o.y2 < r.y2) paintPiece(window, {r.x1, above(i.y2), r.x2, r.y2}, occluders, next + 1);
}

}  // namespace tv
