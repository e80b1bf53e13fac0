#pragma once
// DOS standard output on the user's terminal: code page 437 written as UTF-8 straight to
// stdout, on the terminal's normal screen, so that what a plain program writes stays there
// after it ends (the launcher's title screen and messages).
#include <string>

#include "platform/console.h"

namespace tv {

// Writes every byte to stdout, past interrupted and short writes (gives up on an error).
void writeAllToStdout(const std::string& bytes);

class TerminalTextOutput final : public TextOutput {
 public:
  void clearScreen() override;  // only when stdout is a terminal
  void write(Cp437View text) override;
  void lineBreak() override;
};

}  // namespace tv
