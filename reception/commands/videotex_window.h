#pragma once
// The videotex window of a recording on the window stack: PC columns 1 to 44 of all 25 rows
// (the separator in column 44), painted from the decoder's cells. Column 45, which the
// decoder also clears, is left to the recording's dialogs whose frames stand there.
#include "reception/videotex_screen.h"
#include "tui/screen.h"
#include "tui/window_stack.h"

namespace tv {

class VideotexWindow final : public Window {
 public:
  VideotexWindow(Screen& screen, WindowStack& windows, VideotexScreen& videotex)
      : screen_(screen), windows_(windows), videotex_(videotex) {}

  void openVideotexWindow();
  // Decodes the byte and paints the rows it changed.
  void showVideotexByte(std::uint8_t byte);
  void closeVideotexWindow();

  void paint(const ScreenRect& rect) override;

 private:
  void paintRow(int row);

  Screen& screen_;
  WindowStack& windows_;
  VideotexScreen& videotex_;
  bool open_ = false;
};

}  // namespace tv
