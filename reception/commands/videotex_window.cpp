/*
 * Shows a videotex decoder's cells as a window on the window stack. Each received byte goes to the
 * decoder, which reports the rows it changed, and only those are written again. A repaint asked
 * for by the stack writes all the rows instead.
 */
#include "reception/commands/videotex_window.h"

namespace tv {

namespace {
constexpr ScreenRect WINDOW_RECT{1, 1, VIDEOTEX_SEPARATOR_COLUMN, VIDEOTEX_ROWS};
}

void VideotexWindow::openVideotexWindow() {
  videotex_.openVideotexWindow();
  videotex_.takeChangedRows();
  windows_.pushWindow(WINDOW_RECT, this, true);
  open_ = true;
}

void VideotexWindow::closeVideotexWindow() {
  if (!open_) return;
  videotex_.closeVideotexWindow();
  videotex_.takeChangedRows();
  // popWindow takes no window argument, so it is called only when this window is the top one.
  if (windows_.top() != nullptr && windows_.top()->window == this) windows_.popWindow();
  open_ = false;
}

void VideotexWindow::showVideotexByte(std::uint8_t byte) {
  videotex_.showVideotexByte(byte);
  std::uint32_t changed = videotex_.takeChangedRows();
  if (changed == 0) return;
  ScreenRect saved = screen_.clip();
  screen_.setClip(WINDOW_RECT);
  // Bit 0 stands for row 1: a mask of 5 repaints rows 1 and 3.
  for (int row = 1; row <= VIDEOTEX_ROWS; ++row)
    if (changed & (1u << (row - 1))) paintRow(row);
  screen_.setClip(saved);
}

void VideotexWindow::paintRow(int row) {
  Cp437String cells;
  for (int column = 1; column <= VIDEOTEX_SEPARATOR_COLUMN; ++column)
    cells.push_back(static_cast<char>(videotex_.cell(column, row)));
  screen_.writeAt(cells, row, 1, screen_.attr(ATTR_NORMAL));
}

void VideotexWindow::paint(const ScreenRect& rect) {
  screen_.setClip(rect);
  for (int row = 1; row <= VIDEOTEX_ROWS; ++row) paintRow(row);
}

}  // namespace tv
