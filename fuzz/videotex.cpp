// The videotex window's decoder on any byte stream: the cursor stays in the 40 x 25 window
// and nothing is ever written outside it (PC columns 2 to 41), whatever the service sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "reception/videotex_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::VideotexScreen screen;
  for (std::size_t i = 0; i < size; ++i) {
    screen.showVideotexByte(data[i]);
    if (screen.cursorColumn() < 1 || screen.cursorColumn() > tv::VIDEOTEX_COLUMNS || screen.cursorRow() < 1 ||
        screen.cursorRow() > tv::VIDEOTEX_ROWS)
      std::abort();
  }
  for (int row = 1; row <= tv::VIDEOTEX_ROWS; ++row) {
    if (screen.cell(1, row) != ' ' || screen.cell(42, row) != ' ' || screen.cell(43, row) != ' ' ||
        screen.cell(tv::VIDEOTEX_SEPARATOR_COLUMN, row) != 0xB3 || screen.cell(45, row) != ' ')
      std::abort();
  }
  return 0;
}
