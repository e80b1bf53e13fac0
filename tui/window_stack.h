#pragma once
// Overlapping windows without saved screen contents: every window can redraw itself, limited to
// a rectangle. Closing a window blanks its area and asks each window below to repaint the part
// of it that becomes visible, minus what the windows above it cover, so no window ever paints
// over a higher one and a window hidden entirely is not painted at all.
#include <vector>

#include "platform/error_code.h"
#include "tui/screen.h"

namespace tv {

// Anything shown on the stack: menus, dialogs, the side panels.
class Window {
 public:
  virtual ~Window() = default;
  // Redraw limited to the rectangle: set the clip rectangle to it (Screen::setClip), then draw
  // the whole window; writeAt's clipping keeps the drawing inside the piece.
  virtual void paint(const ScreenRect& rect) = 0;
  // The window became the top window (true) or stopped being it (false).
  virtual void activate(bool active) { static_cast<void>(active); }
};

struct ScreenWindow {
  // Not owned: the owner pops it before it goes. Null paints nothing, though its rectangle
  // still hides what lies below it.
  Window* window = nullptr;
  ScreenRect rect;  // the whole window, frame included
};

// Rectangles with x1 > x2 or y1 > y2 are swapped into order before any comparison.
ScreenRect normalised(ScreenRect rect);
// True when the two share at least one cell; then *intersection holds the shared part.
bool intersect(const ScreenRect& a, const ScreenRect& b, ScreenRect* intersection);

class WindowStack {
 public:
  explicit WindowStack(Screen& screen) : screen_(screen) {}

  // Puts a window on top and draws it. Unless keepInterior, the interior is blanked first
  // (menus pass true: their paint fills every cell).
  void pushWindow(const ScreenRect& rect, Window* window, bool keepInterior);
  // Removes the top window and repaints what it covered; 0, also on an empty stack.
  ErrorCode popWindow();
  // Every window repaints itself in full, bottom to top (after a graphics screen).
  void repaintAll();

  bool empty() const { return windows_.empty(); }
  std::size_t size() const { return windows_.size(); }
  // The top window, or null.
  const ScreenWindow* top() const { return windows_.empty() ? nullptr : &windows_.back(); }
  // Bottom first.
  const std::vector<ScreenWindow>& windows() const { return windows_; }
  // Whether window is anywhere on the stack.
  bool holds(const Window* window) const;

 private:
  void repaint(const ScreenRect& area);
  void paintPiece(const ScreenWindow& window, const ScreenRect& rect,
                  const std::vector<ScreenRect>& occluders, std::size_t next);

  Screen& screen_;
  std::vector<ScreenWindow> windows_;  // bottom first
};

}  // namespace tv
