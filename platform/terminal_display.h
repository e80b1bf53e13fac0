#pragma once
// What the user's terminal shows. The display owns that choice: one source at a time, in the
// top-left 80 x 25 cells, or a message asking for a larger terminal while it is smaller. The
// text screen is one source; a graphics frame (the video modes) will be another, shown the
// same way and switched to with show().
#include "platform/console.h"
#include "platform/curses_text.h"

namespace tv {

class DisplaySource {
 public:
  virtual ~DisplaySource() = default;
  // Sends what changed since the last call, or all of it (after a resize or a switch).
  virtual void present(bool everything) = 0;
};

// The text screen through the curses text output.
class TextScreenSource final : public DisplaySource {
 public:
  TextScreenSource(TextScreen& screen, CursesText& output) : screen_(screen), output_(output) {}
  void present(bool everything) override;

 private:
  TextScreen& screen_;
  CursesText& output_;
};

class TerminalDisplay {
 public:
  TerminalDisplay(CursesText& output, DisplaySource& source) : output_(output), source_(&source) {}

  // From now on this source is what the terminal shows; it is painted whole at the next flush.
  void show(DisplaySource& source);
  DisplaySource& shown() const { return *source_; }
  // The terminal may have changed size (or was handed back): look again, paint everything.
  void sizeMayHaveChanged() { sizeKnown_ = false; }
  // Brings the terminal up to date with the source (nothing while the terminal is too small).
  void flush();

  bool tooSmall() const;
  int columns() const { return output_.columns(); }
  int rows() const { return output_.rows(); }

 private:
  CursesText& output_;
  DisplaySource* source_;
  bool sizeKnown_ = false;
  bool paintAll_ = true;
};

}  // namespace tv
