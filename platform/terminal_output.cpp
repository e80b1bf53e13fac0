#include "platform/terminal_output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace tv {
namespace {

void writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void TerminalTextOutput::clearScreen() {
  if (isatty(STDOUT_FILENO)) writeAll("\x1b[H\x1b[2J");
}

void TerminalTextOutput::write(Cp437View text) { writeAll(toUtf8(text)); }

// The terminal's own output processing turns this into CR LF.
void TerminalTextOutput::lineBreak() { writeAll("\n"); }

}  // namespace tv
