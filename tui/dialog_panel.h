#pragma once
// A dialog kept on the main screen for the whole run, beside the menus: the side panels of
// the stock file and the portfolio. Its owner builds it, fills its texts and says when it has
// something to show; the panel is never the active window, so it is always drawn inactive and
// without a key hint.
#include <functional>

#include "tui/dialog.h"
#include "tui/window_stack.h"

namespace tv {

class DialogPanel final : public Window {
 public:
  // shown: whether there is anything to draw (no file open: the panel stays blank).
  DialogPanel(DialogEngine& dialogs, std::function<bool()> shown);
  DialogPanel(const DialogPanel&) = delete;
  DialogPanel& operator=(const DialogPanel&) = delete;

  void build(int dialogId) { dialogs_.buildDialog(dialogId, dialog_); }
  // Puts the panel on the window stack, its interior blanked.
  void push();
  // Blanks the panel's rectangle; the windows above it get their part back.
  void blank();

  Dialog& dialog() { return dialog_; }
  ScreenRect rect() const { return ScreenRect{dialog_.x1, dialog_.y1, dialog_.x2, dialog_.y2}; }

  void paint(const ScreenRect& rect) override;

 private:
  DialogEngine& dialogs_;
  std::function<bool()> shown_;
  Dialog dialog_;
};

}  // namespace tv
