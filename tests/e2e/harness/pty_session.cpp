/*
 * Runs a program as the child of a pseudo-terminal and feeds what it prints into a libvterm screen
 * that tests can query. Output travels one way: readOnce takes bytes from the master, counts and
 * stores them, and hands them to libvterm, whose replies go back through the same master. The pump
 * and wait functions are loops around readOnce, so the screen stands still between them. A master_
 * of -1 means the pty is closed, and a set exitCode_ means the child has been reaped; most methods
 * test one or both before touching the descriptor or the process.
 */
#include "platform/cp437.h"
#include "tests/e2e/harness/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e_programs.h"

extern char** environ;

namespace tv::e2e {

// A friend of PtySession, so these C-style callbacks can reach its private fields through the user
// pointer registered in the constructor.
struct PtySessionCallbacks {
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* session = static_cast<PtySession*>(user);
    // Other properties are ignored, yet 1 is still returned to tell libvterm that the change was
    // handled.
    if (prop == VTERM_PROP_CURSORVISIBLE) session->cursorVisible_ = value->boolean != 0;
    return 1;
  }
  // Answers the terminal owes the program (device attributes, cursor position reports).
  static void output(const char* bytes, std::size_t length, void* user) {
    auto* session = static_cast<PtySession*>(user);
    // The callbacks are registered before the pty exists, and the master may close later; in both
    // cases an answer has nowhere to go and is dropped.
    if (session->master_ < 0) return;
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::write(session->master_, bytes + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
};

namespace {

VTerm* vt(void* p) { return static_cast<VTerm*>(p); }
VTermScreen* vs(void* p) { return static_cast<VTermScreen*>(p); }

VTermScreenCallbacks screenCallbacks() {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = &PtySessionCallbacks::setTermProp;
  return callbacks;
}
// libvterm keeps the pointer to this table instead of copying it, so it needs static storage that
// outlives the sessions.
const VTermScreenCallbacks SCREEN_CALLBACKS = screenCallbacks();


// Maps a cell colour to one int: -1 for the default, the palette index for an indexed colour, and
// 0-15 for an RGB colour equal to one of the first 16 entries. The first equal entry wins.
int colourIndex(VTermState* state, const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  // An RGB colour: find it in the first 16 entries of the palette.
  for (int i = 0; i < 16; ++i) {
    VTermColor entry;
    vterm_state_get_palette_color(state, i, &entry);
    if (entry.rgb.red == colour.rgb.red && entry.rgb.green == colour.rgb.green &&
        entry.rgb.blue == colour.rgb.blue)
      return i;
  }
  // The offset of 256 keeps unmatched RGB values apart from palette indexes: red 1, green 2, blue
  // 3 gives 256 + 0x010203 = 66307.
  return 256 + ((colour.rgb.red << 16) | (colour.rgb.green << 8) | colour.rgb.blue);
}

// Builds one SGR report; the final letter alone tells press from release. Button 0 at column 10,
// row 5 gives ESC [<0;10;5M when pressed and the same with a small m when released.
std::string sgrMouse(int button, int column, int row, bool press) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
         std::to_string(row) + (press ? "M" : "m");
}

}  // namespace

// Arrows, HOME and END use the normal cursor-key form, not the application form. F1 to F4 start
// with ESC O, while later function keys carry a number that is not continuous: F5 is 15 but F6 is
// 17. A value outside the enum yields an empty string, which send ignores.
std::string keyBytes(Key key) {
  switch (key) {
    case Key::ENTER: return "\r";
    case Key::ESC: return "\x1b";
    case Key::TAB: return "\t";
    case Key::SHIFT_TAB: return "\x1b[Z";
    case Key::BACKSPACE: return "\x7f";
    case Key::UP: return "\x1b[A";
    case Key::DOWN: return "\x1b[B";
    case Key::RIGHT: return "\x1b[C";
    case Key::LEFT: return "\x1b[D";
    case Key::HOME: return "\x1b[H";
    case Key::END: return "\x1b[F";
    case Key::PGUP: return "\x1b[5~";
    case Key::PGDN: return "\x1b[6~";
    case Key::INS: return "\x1b[2~";
    case Key::DEL: return "\x1b[3~";
    case Key::F1: return "\x1bOP";
    case Key::F2: return "\x1bOQ";
    case Key::F3: return "\x1bOR";
    case Key::F4: return "\x1bOS";
    case Key::F5: return "\x1b[15~";
    case Key::F6: return "\x1b[17~";
    case Key::F7: return "\x1b[18~";
    case Key::F8: return "\x1b[19~";
    case Key::F9: return "\x1b[20~";
    case Key::F10: return "\x1b[21~";
  }
  return {};
}

// The virtual terminal is created first, so the screen methods and the destructor work even when
// the start fails. Such a failure leaves pid_ at -1 and the reason in error_. The callbacks hold
// this object's address, so it must not move.
PtySession::PtySession(const PtyOptions& options) : columns_(options.columns), rows_(options.rows) {
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt(vterm_), 1);
  screen_ = vterm_obtain_screen(vt(vterm_));
  vterm_screen_enable_altscreen(vs(screen_), 1);
  vterm_screen_set_callbacks(vs(screen_), &SCREEN_CALLBACKS, this);
  vterm_output_set_callback(vt(vterm_), &PtySessionCallbacks::output, this);
  vterm_screen_reset(vs(screen_), 1);

  if (options.argv.empty()) {
    error_ = "no program given";
    return;
  }
  // Everything the child needs is built before fork: it only calls exec afterwards.
  std::map<std::string, std::string> environment;
  // Splits at the first '=', so a value may itself contain '='. If a name occurs twice, the later
  // entry wins.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) environment[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  environment["TERM"] = "xterm-256color";
  environment["LANG"] = "C.UTF-8";
  // LC_ALL would override LANG, and COLUMNS or LINES could make a program believe a size other
  // than the pty's.
  environment.erase("LC_ALL");
  environment.erase("COLUMNS");
  environment.erase("LINES");
  // Removals come before additions, so a name in both options ends up set. The caller can also
  // override TERM and LANG here.
  for (const std::string& name : options.unsetEnvironment) environment.erase(name);
  for (const auto& [name, value] : options.environment) environment[name] = value;
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);
  // Pointers are taken only once envStrings is complete, because a later push_back could
  // reallocate it and leave them dangling. execve needs the closing null.
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = options.argv;
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns_);
  size.ws_row = static_cast<unsigned short>(rows_);
  int master = -1;
  // The size is handed over at creation, so the child sees the right dimensions from its first
  // query, without a SIGWINCH.
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    error_ = std::string("forkpty: ") + std::strerror(errno);
    return;
  }
  if (pid == 0) {
    // In the child, failures can only show as exit codes: 126 for the directory, 127 for exec.
    // started() is still true then, since the fork itself succeeded. _exit skips the exit handlers
    // and stdio buffers inherited from the test process.
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
      _exit(126);
    // There is no PATH search: argv[0] must be a path, and a relative one is resolved after the
    // chdir above.
    execve(argv[0], argv.data(), envp.data());
    const char message[] = "exec failed\r\n";
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
    _exit(127);
  }
  pid_ = pid;
  master_ = master;
  // Without this flag, programs started by later sessions would inherit this master and hold the
  // pty open after this session closes it.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  lastOutput_ = std::chrono::steady_clock::now();
}

// An unset exitCode_ means the pid has not been reaped, so the number still belongs to this child.
// The blocking reap after SIGKILL leaves no zombie. Freeing the VTerm also frees its screen, so
// screen_ needs no call of its own.
PtySession::~PtySession() {
  if (pid_ > 0 && !exitCode_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  vterm_free(vt(vterm_));
}

// Continues after short writes and interrupted calls. On another error the remaining bytes are
// dropped without a report, and with a closed pty nothing is sent.
void PtySession::send(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && master_ >= 0) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void PtySession::click(int column, int row, int button) {
  send(sgrMouse(button, column, row, true) + sgrMouse(button, column, row, false));
}
void PtySession::mousePress(int column, int row, int button) {
  send(sgrMouse(button, column, row, true));
}
void PtySession::mouseRelease(int column, int row, int button) {
  send(sgrMouse(button, column, row, false));
}

// Does at most one read, waiting up to timeoutMs for it. True means bytes reached the screen;
// false covers a time-out, an interruption and the end of the pty, so callers check master_ to
// recognise the end.
bool PtySession::readOnce(int timeoutMs) {
  if (master_ < 0) return false;
  struct pollfd input {master_, POLLIN, 0};
  const int ready = poll(&input, 1, timeoutMs);
  if (ready <= 0) return false;
  char bytes[4096];
  const ssize_t n = ::read(master_, bytes, sizeof bytes);
  if (n <= 0) {
    // EIO: every writer of the pty is gone.
    if (n == 0 || errno != EINTR) {
      // The modes have to be read before the close, as they cannot be queried without the
      // descriptor; cookedModes uses this copy afterwards.
      finalModes_ = modesNow();
      ::close(master_);
      master_ = -1;
    }
    return false;
  }
  bytesWritten_ += static_cast<std::uint64_t>(n);
  output_.append(bytes, static_cast<std::size_t>(n));
  // This call may run the callbacks above, changing the cursor flag or writing an answer to the
  // program before it returns.
  vterm_input_write(vt(vterm_), bytes, static_cast<std::size_t>(n));
  lastOutput_ = std::chrono::steady_clock::now();
  return true;
}

// Waits out the whole duration even when output arrives early, and stops sooner only if the pty
// closes. The closing loop takes what is already waiting without blocking further.
void PtySession::pump(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (!readOnce(static_cast<int>(left.count())) && master_ < 0) break;
  }
  while (readOnce(0)) {
  }
}

// Pending output is drained first, so pred judges the current screen. pred is tested before the
// deadline, so even a zero time-out gives it one chance.
bool PtySession::waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (readOnce(0)) {
  }
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    // Waiting in 10 ms slices also lets pred depend on things other than output. Once the pty is
    // closed the screen can't change, so one last test decides.
    if (!readOnce(10) && master_ < 0) return pred();
    while (readOnce(0)) {
    }
  }
  return true;
}

// The search runs over rows joined by newlines with trailing blanks removed, so text wrapped onto
// the next row is not found.
bool PtySession::waitForText(std::string_view utf8, std::chrono::milliseconds timeout) {
  return waitFor([&] { return screenText().find(utf8) != std::string::npos; }, timeout);
}

// Succeeds at once if the text has not appeared yet, so wait for it to show before waiting for it
// to go.
bool PtySession::waitForTextGone(std::string_view utf8, std::chrono::milliseconds timeout) {
  return waitFor([&] { return screenText().find(utf8) == std::string::npos; }, timeout);
}

bool PtySession::waitForRow(int row, std::string_view utf8, std::chrono::milliseconds timeout) {
  return waitFor([&] { return rowText(row).find(utf8) != std::string::npos; }, timeout);
}

bool PtySession::waitForRowEquals(int row, std::string_view utf8, std::chrono::milliseconds timeout) {
  return waitFor([&] { return rowText(row) == utf8; }, timeout);
}

// Success takes at least `quiet` from the call, unless the pty closes, which counts as quiet at
// once. A steady stream of output runs into the time-out and gives false.
bool PtySession::waitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  const auto called = std::chrono::steady_clock::now();
  const auto end = called + timeout;
  while (std::chrono::steady_clock::now() < end) {
    // Silence counts from the call at the earliest: output the last input causes is awaited.
    const auto silent = std::chrono::steady_clock::now() - std::max(lastOutput_, called);
    if (silent >= quiet) return true;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(quiet - silent);
    // The cast rounds down, so 0.6 ms left would become a poll of 0 and a busy loop; the extra
    // millisecond prevents that.
    if (!readOnce(static_cast<int>(wait.count()) + 1) && master_ < 0) return true;
  }
  return false;
}

// The swap leaves the buffer empty for the next call; bytesWritten_ keeps its total.
std::string PtySession::takeOutput() {
  std::string taken;
  taken.swap(output_);
  return taken;
}

std::string PtySession::rowText(int row) const {
  std::string text = textAt(1, row, columns_);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A row or first column below 1, or a row past the bottom, gives an empty string. A length past
// the right edge is cut: from column 79 of 80, length 5 returns two cells.
std::string PtySession::textAt(int firstColumn, int row, int length) const {
  std::string text;
  if (row < 1 || row > rows_ || firstColumn < 1) return text;
  const int end = std::min(columns_, firstColumn - 1 + length);
  for (int column = firstColumn - 1; column < end; ++column) {
    VTermScreenCell c{};
    vterm_screen_get_cell(vs(screen_), VTermPos{row - 1, column}, &c);
    if (c.chars[0] == 0) {
      text.push_back(' ');
    } else {
      // A cell can hold a base character followed by combining ones; the list ends at a zero or at
      // the maximum.
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) appendUtf8(text, static_cast<char32_t>(c.chars[i]));
    }
    // A wide character also occupies the next cell, which has no text of its own, so that cell is
    // skipped.
    if (c.width > 1) column += c.width - 1;
  }
  return text;
}

std::string PtySession::screenText() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) text += rowText(row) + "\n";
  return text;
}

// The column and row are not range-checked here, unlike in textAt.
CellView PtySession::cell(int column, int row) const {
  CellView view;
  VTermScreenCell c{};
  vterm_screen_get_cell(vs(screen_), VTermPos{row - 1, column - 1}, &c);
  if (c.chars[0] == 0) view.text = " ";
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) appendUtf8(view.text, static_cast<char32_t>(c.chars[i]));
  VTermState* state = vterm_obtain_state(vt(vterm_));
  view.foreground = colourIndex(state, c.fg, true);
  view.background = colourIndex(state, c.bg, false);
  view.bold = c.attrs.bold != 0;
  view.blink = c.attrs.blink != 0;
  view.reverse = c.attrs.reverse != 0;
  view.underline = c.attrs.underline != 0;
  return view;
}

int PtySession::cursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt(vterm_)), &pos);
  return pos.col + 1;
}

int PtySession::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt(vterm_)), &pos);
  return pos.row + 1;
}

// Both sizes must change together, or the program would draw for one width while libvterm wraps at
// another. After the pty has closed only the virtual screen changes.
void PtySession::resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt(vterm_), rows, columns);
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
}

std::chrono::milliseconds PtySession::cpuTime() const {
  // Once reaped, the process has no /proc entry, so the total saved by reap is returned.
  if (exitCode_) return finalCpu_;
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may contain spaces or ')' itself, so counting
  // fields starts after the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::chrono::milliseconds(0);
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long long ticks = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int index = 3; index <= 15 && (fields >> field); ++index)
    if (index >= 14) ticks += std::stoll(field);
  const long perSecond = sysconf(_SC_CLK_TCK);
  // At 100 ticks per second, 25 ticks give 250 ms, so shorter differences than one tick are
  // invisible.
  return std::chrono::milliseconds(ticks * 1000 / (perSecond > 0 ? perSecond : 100));
}

// The master end reads the modes the program set on its end, still after it has gone.
std::optional<PtySession::Modes> PtySession::modesNow() const {
  struct termios modes {};
  if (master_ < 0 || tcgetattr(master_, &modes) != 0) return std::nullopt;
  return Modes{static_cast<unsigned>(modes.c_lflag), static_cast<unsigned>(modes.c_iflag)};
}

// After the pty closes, the modes saved by readOnce are judged instead. Line editing, echo, signal
// keys and CR-to-NL translation must all be on; unknown modes count as false.
bool PtySession::cookedModes() const {
  const std::optional<Modes> modes = master_ >= 0 ? modesNow() : finalModes_;
  if (!modes) return false;
  const unsigned wanted = ICANON | ECHO | ISIG;
  return (modes->local & wanted) == wanted && (modes->input & ICRNL) != 0;
}

// Gives 0 when the status file cannot be opened or lacks the line, as after the process has been
// reaped.
std::uint64_t PtySession::wakeUps() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  const std::string key = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, key.size(), key) == 0) return std::stoull(line.substr(key.size()));
  return 0;
}

// Records the exit status and CPU time once; later calls return early because a child can be
// waited for only once. Without `wait`, a child still running leaves everything unchanged.
void PtySession::reap(bool wait) {
  if (pid_ <= 0 || exitCode_) return;
  int status = 0;
  struct rusage usage {};
  const pid_t done = wait4(pid_, &status, wait ? 0 : WNOHANG, &usage);
  if (done != pid_) return;
  // A program killed by SIGKILL, signal 9, is reported as 128 + 9 = 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  finalCpu_ = std::chrono::milliseconds(
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000);
}

// Drains the output first, which also frees a program blocked on a full pty, then checks for its
// end without waiting.
bool PtySession::running() {
  while (readOnce(0)) {
  }
  reap(false);
  return pid_ > 0 && !exitCode_;
}

void PtySession::sendSignal(int signal) {
  if (pid_ > 0 && !exitCode_) ::kill(pid_, signal);
}

// Checks for the end before the deadline, so a zero time-out still notices a program that is
// already gone. Reading in the loop keeps a full pty from blocking the program's exit.
std::optional<int> PtySession::waitExit(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    reap(false);
    if (exitCode_) break;
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    // With the pty closed, readOnce returns immediately, so this 2 ms pause keeps the loop from
    // spinning until the child can be reaped.
    if (!readOnce(10) && master_ < 0) {
      // Output closed: the program is ending; wait for it a little.
      struct timespec pause {0, 2000000};
      nanosleep(&pause, nullptr);
    }
  }
  // What it wrote last is still in the pty.
  while (readOnce(20)) {
  }
  return exitCode_;
}

// The first entry whose file name or target name matches wins.
std::string programPath(std::string_view name) {
  for (const ProgramEntry& entry : PROGRAMS)
    if (name == entry.name || name == entry.target) return entry.path;
  return {};
}

// An existing file of that name is replaced. Setting the mode to owner-only read, write and
// execute makes the copy runnable; failure of either step gives false.
bool TempDir::copyProgram(const std::string& from, std::string_view name) const {
  std::error_code error;
  std::filesystem::copy_file(from, file(name), std::filesystem::copy_options::overwrite_existing, error);
  if (error) return false;
  std::filesystem::permissions(file(name), std::filesystem::perms::owner_all, error);
  return !error;
}

}  // namespace tv::e2e
