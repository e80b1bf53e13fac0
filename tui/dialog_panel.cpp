#include "tui/dialog_panel.h"

namespace tv {

DialogPanel::DialogPanel(DialogEngine& dialogs, std::function<bool()> shown)
    : dialogs_(dialogs), shown_(std::move(shown)) {}

void DialogPanel::push() { dialogs_.windows().pushWindow(rect(), this, false); }

void DialogPanel::blank() {
  Screen& screen = dialogs_.screen();
  const ScreenRect area = rect();
  screen.setClip(FULL_SCREEN);
  screen.fillRect(area.x1, area.y1, area.x2, area.y2, screen.attr(ATTR_NORMAL));
  // Windows above the panel (an open sub-menu) had their part of it wiped too.
  dialogs_.windows().repaintAll();
}

void DialogPanel::paint(const ScreenRect& rect) {
  if (!shown_ || !shown_()) return;
  dialogs_.screen().setClip(rect);
  dialog_.active = 0;
  dialogs_.paintDialog(dialog_);
}

}  // namespace tv
