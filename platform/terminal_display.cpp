#include "platform/terminal_display.h"

namespace tv {

namespace {
constexpr const char* TOO_SMALL_MESSAGE = "Le terminal doit avoir au moins 80 colonnes et 25 lignes";
}

void TextScreenSource::present(bool everything) {
  if (everything) {
    output_.forgetScreen();
    screen_.markAllDirty();
  }
  output_.draw(screen_);
}

void TerminalDisplay::show(DisplaySource& source) {
  source_ = &source;
  paintAll_ = true;
}

bool TerminalDisplay::tooSmall() const {
  return output_.columns() < SCREEN_COLUMNS || output_.rows() < SCREEN_ROWS;
}

void TerminalDisplay::flush() {
  if (!output_.isOpen()) return;
  if (!sizeKnown_) {
    sizeKnown_ = true;
    output_.takeSize();
    paintAll_ = true;
    if (tooSmall()) output_.showMessage(TOO_SMALL_MESSAGE);
  }
  // What the source draws meanwhile waits: it is painted whole once the terminal is large enough.
  if (tooSmall()) return;
  source_->present(paintAll_);
  paintAll_ = false;
}

}  // namespace tv
