// A small program on the terminal backend for its end-to-end tests: a double frame with a
// title in yellow on blue, the 16 colours, a blinking cell, accented letters, a marker that
// Up and Down move inside the frame, and the code of every other key echoed on row 20.
// "c" shows the cursor at column 10 of row 18 (underline, then block, then hidden again).
// "x" runs a shell command on the normal screen in between (suspend, resume).
// Ctrl-Q ends it with 0; Ctrl-C is Ctrl-Break (exit code 255) unless --no-break.
// --mono draws with the monochrome attributes; --print-key NAME counts Print Screen on row 23.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/program.h"
#include "platform/terminal.h"

namespace {

void write(tv::TextScreen& screen, int column, int row, const tv::Cp437String& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i)
    screen.put(column + static_cast<int>(i), row, tv::byteAt(text, i), attr);
}

void drawFrame(tv::TextScreen& screen) {
  const std::uint8_t attr = 0x1E;
  for (int row = 1; row <= 10; ++row)
    for (int column = 1; column <= 40; ++column) {
      std::uint8_t ch = ' ';
      const bool top = row == 1, bottom = row == 10, left = column == 1, right = column == 40;
      if (top && left) ch = 0xC9;
      else if (top && right) ch = 0xBB;
      else if (bottom && left) ch = 0xC8;
      else if (bottom && right) ch = 0xBC;
      else if (top || bottom) ch = 0xCD;
      else if (left || right) ch = 0xBA;
      screen.put(column, row, ch, attr);
    }
  write(screen, 15, 1, " D\x82mo ", 0x1F);
  // Numbered lines, as in a list: the marker moves between rows that differ.
  for (int row = 2; row <= 9; ++row) write(screen, 6, row, tv::asCp437("ligne " + std::to_string(row - 1)), attr);
}

}  // namespace

int main(int argc, char** argv) {
  bool mono = false;
  bool noBreak = false;
  const char* printKey = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--print-key") == 0 && i + 1 < argc) printKey = argv[++i];
    if (std::strcmp(argv[i], "--mono") == 0) mono = true;
    if (std::strcmp(argv[i], "--no-break") == 0) noBreak = true;
  }
  tv::TextScreen screen;
  std::string error;
  auto terminal = tv::Terminal::open(screen, tv::TerminalOptions{}, error);
  if (!terminal) {
    std::fprintf(stderr, "console_demo: %s\n", error.c_str());
    return 2;
  }
  if (noBreak) terminal->setBreakHandler(nullptr);
  int prints = 0;
  if (printKey != nullptr)
    terminal->setPrintScreenKey(printKey, [&] {
      write(screen, 1, 23, tv::asCp437("Impression " + std::to_string(++prints)), 0x07);
    });
  screen.setMonochrome(mono);
  screen.setCursorShape(tv::CursorShape::HIDDEN);
  drawFrame(screen);
  for (int colour = 0; colour < 16; ++colour) screen.put(1 + colour, 12, 'X', static_cast<std::uint8_t>(colour));
  screen.put(20, 12, 'B', 0x8F);
  write(screen, 1, 13, "\x82\x85\x87 \xC4\xB3\xDB\xB0", 0x07);  // é à ç ─ │ █ ░
  // Normal, intense, reverse, underline, not shown: at columns 7, 9, 11, 13, 15.
  write(screen, 1, 14, "mono:", 0x07);
  const std::uint8_t monoAttrs[] = {0x07, 0x0F, 0x70, 0x01, 0x00};
  for (int i = 0; i < 5; ++i) write(screen, 7 + 2 * i, 14, "M", monoAttrs[i]);
  const int buttons = terminal->reset();
  write(screen, 1, 16, "Souris: " + tv::asCp437(std::to_string(buttons)), 0x07);

  int marker = 2;
  screen.put(3, marker, 0x10, 0x1F);
  int keysSeen = 0;
  tv::Cp437String history;
  while (true) {
    const std::uint8_t key = terminal->getKey();
    for (int button = 0; button < 2; ++button) {
      const tv::MousePressInfo press = terminal->pressInfo(button);
      if (press.count > 0) {
        const std::string text = std::string(button == 0 ? "Clic gauche " : "Clic droit ") +
                                 std::to_string(press.x) + "," + std::to_string(press.y) + " x" +
                                 std::to_string(press.count) + "    ";
        write(screen, 1, 22, tv::asCp437(text), 0x07);
      }
    }
    if (key == 0) continue;
    if (key == 17) break;
    if (key == 'b') terminal->beep();
    if (key == 'c') {
      const tv::CursorShape next = screen.cursorShape() == tv::CursorShape::HIDDEN      ? tv::CursorShape::UNDERLINE
                                   : screen.cursorShape() == tv::CursorShape::UNDERLINE ? tv::CursorShape::BLOCK
                                                                                       : tv::CursorShape::HIDDEN;
      screen.setCursor(10, 18);
      screen.setCursorShape(next);
    }
    if (key == 'x') {
      terminal->suspend();
      int code = 0;
      tv::runProgram("/bin/sh", {"-c", "printf 'dehors\\n'"}, code);
      terminal->resume();
    }
    if (key == 0x80 + 0x48 || key == 0x80 + 0x50) {
      // Two cells change: the old marker goes, the new one comes.
      screen.put(3, marker, ' ', 0x1E);
      marker = key == 0x80 + 0x48 ? (marker > 2 ? marker - 1 : 9) : (marker < 9 ? marker + 1 : 2);
      screen.put(3, marker, 0x10, 0x1F);
      continue;
    }
    ++keysSeen;
    history += tv::asCp437(" " + std::to_string(key));
    if (history.size() > 60) history.erase(0, history.size() - 60);
    write(screen, 1, 20, tv::asCp437("Touche " + std::to_string(keysSeen) + ": " + std::to_string(key) + "    "), 0x07);
    write(screen, 1, 21, history, 0x07);
  }
  return 0;
}
