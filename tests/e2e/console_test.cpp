// The terminal backend seen from outside: a small program on it runs in a pty and the
// screen, the keys, the mouse and the costs are checked as a user's terminal gets them.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tests/e2e/harness/pty_session.h"

namespace tv::e2e {
namespace {

// The demo's frame: 40 columns, " Démo " from column 15.
std::string frameTop() {
  std::string row = "╔";
  for (int column = 2; column <= 14; ++column) row += "═";
  row += " Démo ";
  for (int column = 21; column <= 39; ++column) row += "═";
  return row + "╗";
}
std::string frameBottom() {
  std::string row = "╚";
  for (int column = 2; column <= 39; ++column) row += "═";
  return row + "╝";
}

// BIOS colour -> the terminal's (red and blue change places).
int ansi(int bios) { return (bios & 8) | ((bios & 1) << 2) | (bios & 2) | ((bios & 4) >> 2); }

class ConsoleDemo : public ::testing::Test {
 protected:
  std::unique_ptr<PtySession> start(std::vector<std::string> args = {}, int columns = 80, int rows = 25,
                                    std::string term = "xterm-256color") {
    PtyOptions options;
    options.environment["TERM"] = term;
    options.argv = {programPath("e2e_console_demo")};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.columns = columns;
    options.rows = rows;
    auto session = std::make_unique<PtySession>(options);
    EXPECT_TRUE(session->started()) << session->error();
    EXPECT_TRUE(session->waitForText("Souris: ")) << session->screenText();
    return session;
  }
};

TEST_F(ConsoleDemo, BoxCharactersColoursAndAccentsAppearAsUnicode) {
  auto s = start();
  EXPECT_EQ(s->rowText(1), frameTop());
  EXPECT_EQ(s->rowText(10), frameBottom());
  EXPECT_EQ(s->rowText(5), "║    ligne 4" + std::string(27, ' ') + "║");
  EXPECT_EQ(s->rowText(13), "éàç ─│█░");
  EXPECT_EQ(s->textAt(15, 1, 6), " Démo ");

  const CellView frame = s->cell(1, 1);
  EXPECT_EQ(frame.foreground, 11) << "yellow";
  EXPECT_EQ(frame.background, 4) << "blue";
  EXPECT_EQ(s->cell(16, 1).foreground, 15) << "title in white";
  for (int colour = 1; colour < 16; ++colour) {
    const CellView c = s->cell(1 + colour, 12);
    EXPECT_EQ(c.text, "X");
    EXPECT_EQ(c.foreground, ansi(colour)) << "BIOS colour " << colour;
    EXPECT_EQ(c.background, 0);
    EXPECT_FALSE(c.bold) << "a 16-colour terminal needs no bold for bright colours";
  }
  EXPECT_TRUE(s->cell(20, 12).blink);
  EXPECT_FALSE(s->cell(1, 12).blink);
  EXPECT_FALSE(s->cursorVisible());
  s->send("\x11");
  EXPECT_EQ(s->waitExit(), 0);
}

TEST_F(ConsoleDemo, OnAnEightColourTerminalBrightColoursAreBold) {
  auto s = start({}, 80, 25, "xterm");
  for (int colour = 1; colour < 16; ++colour) {
    const CellView c = s->cell(1 + colour, 12);
    EXPECT_EQ(c.foreground, ansi(colour & 7)) << "BIOS colour " << colour;
    EXPECT_EQ(c.bold, colour >= 8) << "BIOS colour " << colour;
  }
  EXPECT_EQ(s->cell(1, 1).foreground, 3);
  EXPECT_TRUE(s->cell(1, 1).bold) << "yellow is bright brown";
  EXPECT_EQ(s->cell(1, 1).background, 4);
  EXPECT_EQ(s->cell(1, 13).text, "é");
}

TEST_F(ConsoleDemo, KeysArriveAsPcKeyCodes) {
  auto s = start();
  struct KeyCase {
    const char* name;
    std::string bytes;
    int code;
  };
  const std::vector<KeyCase> cases = {
      {"F1 (SS3)", keyBytes(Key::F1), 187},
      {"F1 (CSI 11~)", "\x1b[11~", 187},
      {"F4 (CSI 14~)", "\x1b[14~", 190},
      {"F5", keyBytes(Key::F5), 191},
      {"F10", keyBytes(Key::F10), 196},
      {"Left", keyBytes(Key::LEFT), 203},
      {"Right", keyBytes(Key::RIGHT), 205},
      {"Home", keyBytes(Key::HOME), 199},
      {"End", keyBytes(Key::END), 207},
      {"PgUp", keyBytes(Key::PGUP), 201},
      {"PgDn", keyBytes(Key::PGDN), 209},
      {"Ins", keyBytes(Key::INS), 210},
      {"Del", keyBytes(Key::DEL), 211},
      {"Shift-Tab", keyBytes(Key::SHIFT_TAB), 143},
      {"Tab", keyBytes(Key::TAB), 9},
      {"Enter", keyBytes(Key::ENTER), 13},
      {"Backspace", keyBytes(Key::BACKSPACE), 8},
      {"Ctrl-A", "\x01", 1},
      {"é typed in UTF-8", "é", 130},
      {"a letter", "z", 'z'},
  };
  int seen = 0;
  for (const KeyCase& c : cases) {
    s->send(c.bytes);
    ++seen;
    const std::string expected = "Touche " + std::to_string(seen) + ": " + std::to_string(c.code);
    EXPECT_TRUE(s->waitForRowEquals(20, expected, 2s)) << c.name << ": " << s->rowText(20);
  }
  s->send("\x11");
  EXPECT_EQ(s->waitExit(), 0);
}

TEST_F(ConsoleDemo, EscAloneArrivesWithinTensOfMilliseconds) {
  auto s = start();
  ASSERT_TRUE(s->waitQuiet(100ms));
  const auto sent = std::chrono::steady_clock::now();
  s->sendKey(Key::ESC);
  ASSERT_TRUE(s->waitForRowEquals(20, "Touche 1: 27", 2s)) << s->rowText(20);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  std::printf("Esc alone seen after %lld ms\n", static_cast<long long>(took.count()));
  EXPECT_LT(took.count(), 250) << "typically the 25 ms delay; the bound leaves room for a loaded machine";
  // An arrow key right after is still one key, not Esc and letters.
  s->sendKey(Key::F2);
  EXPECT_TRUE(s->waitForRowEquals(20, "Touche 2: 188", 2s)) << s->rowText(20);
}

TEST_F(ConsoleDemo, EscdelayInTheEnvironmentSetsHowLongALoneEscWaits) {
  struct Case {
    const char* escdelay;
    long atLeastMs;
    long belowMs;
  } cases[] = {
      {"400", 380, 2000},
      {"not a number", 0, 250},  // ignored: the 25 ms default
  };
  for (const Case& c : cases) {
    PtyOptions options;
    options.environment["TERM"] = "xterm-256color";
    options.environment["ESCDELAY"] = c.escdelay;
    options.argv = {programPath("e2e_console_demo")};
    PtySession s(options);
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_TRUE(s.waitForText("Souris: ")) << s.screenText();
    ASSERT_TRUE(s.waitQuiet(100ms));
    const auto sent = std::chrono::steady_clock::now();
    s.sendKey(Key::ESC);
    ASSERT_TRUE(s.waitForRowEquals(20, "Touche 1: 27", 3s)) << c.escdelay << ": " << s.rowText(20);
    const long took = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - sent).count());
    EXPECT_GE(took, c.atLeastMs) << "ESCDELAY=" << c.escdelay;
    EXPECT_LT(took, c.belowMs) << "ESCDELAY=" << c.escdelay;
  }
}

TEST_F(ConsoleDemo, MouseClicksArriveInVirtualPixels) {
  auto s = start();
  EXPECT_NE(s->screenText().find("Souris: 2"), std::string::npos);
  EXPECT_NE(s->takeOutput().find("\x1b[?1006h"), std::string::npos) << "SGR mouse reports asked for";
  s->click(11, 6);
  EXPECT_TRUE(s->waitForRow(22, "Clic gauche 80,40 x1")) << s->rowText(22);
  s->click(80, 25, 2);
  EXPECT_TRUE(s->waitForRow(22, "Clic droit 632,192 x1")) << s->rowText(22);
}

TEST_F(ConsoleDemo, ResizingRepaintsOrAsksForALargerTerminal) {
  auto s = start({}, 100, 30);
  EXPECT_EQ(s->rowText(1).substr(0, 3), "╔") << "drawn from the top-left corner";
  s->resize(70, 20);
  EXPECT_TRUE(s->waitForText("Le terminal doit avoir au moins 80 colonnes et 25 lignes")) << s->screenText();
  EXPECT_EQ(s->screenText().find("╔"), std::string::npos);
  s->resize(90, 26);
  EXPECT_TRUE(s->waitForText("éàç")) << s->screenText();
  EXPECT_EQ(s->rowText(1), frameTop());
  EXPECT_EQ(s->screenText().find("Le terminal"), std::string::npos);
  s->send("q");  // keys still work after all that
  EXPECT_TRUE(s->waitForRowEquals(20, "Touche 1: 113"));
}

TEST_F(ConsoleDemo, WhileTheMessageShowsOnlyCtrlQReachesTheProgram) {
  auto s = start();
  s->resize(70, 20);
  ASSERT_TRUE(s->waitForText("Le terminal doit avoir au moins 80 colonnes et 25 lignes")) << s->screenText();
  s->send("q");
  s->sendKey(Key::DOWN);
  s->sendKey(Key::F10);
  s->sendKey(Key::ESC);
  s->send("\x03");  // Ctrl-Break's box would wait unseen for its Enter
  s->click(11, 6);
  s->waitQuiet(300ms);
  ASSERT_TRUE(s->running());
  s->resize(80, 25);
  ASSERT_TRUE(s->waitForText("éàç")) << s->screenText();
  EXPECT_EQ(s->rowText(20), "") << "no key was delivered";
  EXPECT_EQ(s->rowText(22), "") << "no click was delivered";
  EXPECT_EQ(s->cell(3, 2).text, "►") << "the marker did not move";
  s->send("q");  // and keys work again at full size
  EXPECT_TRUE(s->waitForRowEquals(20, "Touche 1: 113")) << s->rowText(20);
  s->resize(40, 10);
  ASSERT_TRUE(s->waitForText("Le terminal doit avoir")) << s->screenText();
  s->send("\x11");
  EXPECT_EQ(s->waitExit(), 0) << "Ctrl-Q ends it, message or not";
}

TEST_F(ConsoleDemo, IdleItSleepsUntilAKeyASignalOrAResizeWakesIt) {
  auto s = start();
  ASSERT_TRUE(s->waitQuiet(100ms));
  const std::uint64_t before = s->wakeUps();
  s->pump(2s);
  const std::uint64_t idle = s->wakeUps() - before;
  std::printf("wake-ups while idle for 2 s: %llu\n", static_cast<unsigned long long>(idle));
  EXPECT_LT(idle, 10u) << "nothing wakes an idle program on a period";
  // Each of these must end the sleep at once.
  const auto resized = std::chrono::steady_clock::now();
  s->resize(90, 26);
  ASSERT_TRUE(s->waitForRowEquals(1, frameTop(), 1s)) << s->screenText();
  s->resize(70, 20);
  ASSERT_TRUE(s->waitForText("Le terminal doit avoir", 1s)) << s->screenText();
  s->resize(80, 25);
  ASSERT_TRUE(s->waitForText("éàç", 1s)) << s->screenText();
  EXPECT_LT(std::chrono::steady_clock::now() - resized, 2s);
  s->send("a");
  EXPECT_TRUE(s->waitForRowEquals(20, "Touche 1: 97", 1s)) << s->rowText(20);
  s->sendSignal(SIGINT);
  EXPECT_EQ(s->waitExit(1s), 255) << "Ctrl-Break by signal, taken while asleep";
}

TEST_F(ConsoleDemo, AnotherProgramRunsInBetweenAndTheScreenComesBack) {
  auto s = start();
  s->takeOutput();
  s->send("x");
  ASSERT_TRUE(s->waitForRowEquals(20, "Touche 1: 120")) << s->screenText();
  EXPECT_EQ(s->rowText(1), frameTop());
  EXPECT_EQ(s->rowText(13), "éàç ─│█░");
  const std::string out = s->takeOutput();
  const auto off = out.find("\x1b[?1000l"), shell = out.find("dehors"), on = out.find("\x1b[?1000h");
  EXPECT_TRUE(off < shell && shell < on) << "mouse reports off while the other program runs";
  s->sendKey(Key::F3);
  EXPECT_TRUE(s->waitForRowEquals(20, "Touche 2: 189"));
}

TEST_F(ConsoleDemo, ThePrintScreenKeyIsTakenBeforeTheProgramSeesIt) {
  auto s = start({"--print-key", "F12"});
  s->send("\x1b[24~");
  ASSERT_TRUE(s->waitForRowEquals(23, "Impression 1")) << s->screenText();
  s->send("å");  // the same key code as F12, typed: an ordinary key
  EXPECT_TRUE(s->waitForRowEquals(20, "Touche 1: 134")) << s->rowText(20);
  EXPECT_EQ(s->rowText(23), "Impression 1");
}

TEST_F(ConsoleDemo, TheCursorShowsWhereAndWhenTheProgramSays) {
  auto s = start();
  EXPECT_FALSE(s->cursorVisible());
  s->send("c");
  // A refresh may reach the terminal in several reads: wait for its end, the cursor's move.
  auto cursorAtField = [&] { return s->cursorColumn() == 10 && s->cursorRow() == 18; };
  ASSERT_TRUE(s->waitFor([&] { return s->cursorVisible(); })) << "underline";
  EXPECT_TRUE(s->waitFor(cursorAtField)) << s->cursorColumn() << "," << s->cursorRow();
  s->send("c");  // block: still visible, same place
  ASSERT_TRUE(s->waitForRowEquals(20, "Touche 2: 99"));
  EXPECT_TRUE(s->waitFor(cursorAtField)) << "the echo does not leave the cursor behind it";
  EXPECT_TRUE(s->cursorVisible());
  s->send("c");
  EXPECT_TRUE(s->waitFor([&] { return !s->cursorVisible(); }));
}

TEST_F(ConsoleDemo, MonochromeAttributes) {
  auto s = start({"--mono"});
  for (int column = 1; column <= 20; ++column) {
    EXPECT_EQ(s->cell(column, 1).foreground, -1) << "no colours in monochrome";
    EXPECT_EQ(s->cell(column, 1).background, -1) << "no colours in monochrome";
  }
  EXPECT_TRUE(s->cell(16, 1).bold) << "intense white title";
  EXPECT_FALSE(s->cell(7, 14).bold);
  EXPECT_TRUE(s->cell(9, 14).bold);
  EXPECT_TRUE(s->cell(11, 14).reverse);
  EXPECT_TRUE(s->cell(13, 14).underline);
  EXPECT_EQ(s->cell(15, 14).text, " ") << "attribute 0 shows nothing";
}

TEST_F(ConsoleDemo, AKeyPressCostsAFewBytesAndIdlingCostsNoCpu) {
  auto s = start();
  ASSERT_TRUE(s->waitQuiet(200ms));
  const std::uint64_t before = s->bytesWritten();
  s->sendKey(Key::DOWN);
  ASSERT_TRUE(s->waitFor([&] { return s->cell(3, 3).text == "►"; })) << s->screenText();
  ASSERT_TRUE(s->waitQuiet(200ms));
  const std::uint64_t bytes = s->bytesWritten() - before;
  std::printf("bytes written for one Down key moving a marker (two cells): %llu\n",
              static_cast<unsigned long long>(bytes));
  EXPECT_EQ(s->cell(3, 2).text, " ");
  EXPECT_LT(bytes, 64u);

  const auto cpuBefore = s->cpuTime();
  s->pump(3s);
  const auto cpu = s->cpuTime() - cpuBefore;
  std::printf("CPU while idle for 3 s: %lld ms\n", static_cast<long long>(cpu.count()));
  EXPECT_LT(cpu.count(), 300) << "polling must sleep (typically 10-30 ms here)";
  EXPECT_EQ(s->bytesWritten() - before, bytes) << "nothing is written while nothing changes";
}

TEST_F(ConsoleDemo, BellsCloseTogetherRingOnce) {
  auto s = start();
  ASSERT_TRUE(s->waitQuiet(100ms));
  s->takeOutput();
  s->send("bbb");
  ASSERT_TRUE(s->waitForRowEquals(20, "Touche 3: 98"));
  ASSERT_TRUE(s->waitQuiet(100ms));
  const std::string out = s->takeOutput();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
}

TEST_F(ConsoleDemo, EveryWayOutGivesTheTerminalBack) {
  struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void(PtySession&)> end;
    int exitCode;
  };
  const std::vector<ExitCase> cases = {
      {"Ctrl-Q", {}, [](PtySession& s) { s.send("\x11"); }, 0},
      {"Ctrl-C is Ctrl-Break", {}, [](PtySession& s) { s.send("\x03"); }, 255},
      {"SIGINT is Ctrl-Break too", {}, [](PtySession& s) { s.sendSignal(SIGINT); }, 255},
      {"SIGTERM", {}, [](PtySession& s) { s.sendSignal(SIGTERM); }, 128 + SIGTERM},
      {"SIGHUP", {}, [](PtySession& s) { s.sendSignal(SIGHUP); }, 128 + SIGHUP},
      {"SIGABRT (a failed check)", {}, [](PtySession& s) { s.sendSignal(SIGABRT); }, 128 + SIGABRT},
  };
  for (const ExitCase& c : cases) {
    auto s = start(c.args);
    s->takeOutput();
    c.end(*s);
    EXPECT_EQ(s->waitExit(), c.exitCode) << c.name;
    const std::string out = s->takeOutput();
    EXPECT_NE(out.find("\x1b[?1000l"), std::string::npos) << c.name << ": mouse reports off";
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << c.name << ": normal screen back";
  }
  // With the break handler taken away, Ctrl-C is an ordinary key.
  auto s = start({"--no-break"});
  s->send("\x03");
  EXPECT_TRUE(s->waitForRowEquals(20, "Touche 1: 3")) << s->rowText(20);
}

TEST_F(ConsoleDemo, TheModesAreRawWhileItRunsAndAsFoundAfterEveryWayOut) {
  const struct {
    const char* name;
    std::function<void(PtySession&)> end;
  } cases[] = {
      {"Ctrl-Q", [](PtySession& s) { s.send("\x11"); }},
      {"SIGINT", [](PtySession& s) { s.sendSignal(SIGINT); }},
      {"SIGTERM", [](PtySession& s) { s.sendSignal(SIGTERM); }},
      {"SIGHUP", [](PtySession& s) { s.sendSignal(SIGHUP); }},
  };
  for (const auto& c : cases) {
    auto s = start();
    EXPECT_FALSE(s->cookedModes()) << c.name << ": raw while it runs";
    c.end(*s);
    ASSERT_TRUE(s->waitExit()) << c.name;
    EXPECT_TRUE(s->cookedModes()) << c.name << ": line editing and echo back";
  }
  // Around another program too: it gets the modes as found, then ours come back.
  auto s = start();
  s->send("x");
  ASSERT_TRUE(s->waitForRowEquals(20, "Touche 1: 120")) << s->screenText();
  EXPECT_FALSE(s->cookedModes());
  s->send("q");
  EXPECT_TRUE(s->waitForRowEquals(20, "Touche 2: 113")) << "keys still arrive one by one";
}

}  // namespace
}  // namespace tv::e2e
