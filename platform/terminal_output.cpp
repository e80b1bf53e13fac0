#include "platform/terminal_output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace tv {

void writeAllToStdout(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void TerminalTextOutput::clearScreen() {
  if (isatty(STDOUT_FILENO)) writeAllToStdout("\x1b[H\x1b[2J");
}

void TerminalTextOutput::write(Cp437View text) { writeAllToStdout(toUtf8(text)); }

// The terminal's own output processing turns this into CR LF.
void TerminalTextOutput::lineBreak() { writeAllToStdout("\n"); }

}  // namespace tv
