#pragma once
// The dialog machinery over the test host and the program's own dialog resource, with input
// scripted as one sequence of steps: keys, mouse clicks and holds, clock ticks, pauses (a poll
// with nothing typed, so that keys after it survive flushKeys) and checks run at that moment
// of the dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "resources/dialog_resource_bytes.h"
#include "tests/support/test_console.h"
#include "tests/support/test_host.h"
#include "tui/dialog.h"
#include "tui/errors.h"
#include "tui/file_selector.h"
#include "tui/list_box.h"
#include "tui/screen.h"
#include "tui/window_stack.h"

namespace tv::test {

struct Step {
  enum class Kind : std::uint8_t { KEY, CLICK, HOLD, RELEASE, TICKS, PAUSE, CHECK } kind = Kind::KEY;
  int a = 0, b = 0, c = 0;
  std::function<void()> check;
};
inline Step key(KeyCode code) { return {Step::Kind::KEY, code, 0, 0, {}}; }
// A press and release of button (0 left, 1 right) on a text cell.
inline Step click(int button, int column, int row) { return {Step::Kind::CLICK, button, column, row, {}}; }
// The left button pressed on a cell and kept down.
inline Step hold(int column, int row) { return {Step::Kind::HOLD, 0, column, row, {}}; }
inline Step release() { return {Step::Kind::RELEASE, 0, 0, 0, {}}; }
inline Step ticks(int count) { return {Step::Kind::TICKS, count, 0, 0, {}}; }
// One poll with nothing typed: keys after it were typed later (flushKeys keeps them).
inline Step pause() { return {Step::Kind::PAUSE, 0, 0, 0, {}}; }
inline Step check(std::function<void()> f) { return {Step::Kind::CHECK, 0, 0, 0, std::move(f)}; }
inline std::vector<Step> text(const std::string& typed) {
  std::vector<Step> steps;
  for (char ch : typed) steps.push_back(key(static_cast<KeyCode>(ch)));
  return steps;
}

// Plays the script on the test host's mouse and clock. Keys come straight from the script, so
// a check step placed before a box's keys runs when the box polls, not when flushKeys looks.
class ScriptedKeyboard final : public Keyboard {
 public:
  ScriptedKeyboard(TestMouse& mouse, VirtualClock& clock) : mouse_(mouse), clock_(clock) {}
  std::uint8_t getKey() override {
    while (!script.empty()) {
      Step step = std::move(script.front());
      script.pop_front();
      switch (step.kind) {
        case Step::Kind::KEY: return static_cast<std::uint8_t>(step.a);
        case Step::Kind::CLICK: mouse_.click(step.a, step.b, step.c); return 0;
        case Step::Kind::HOLD: mouse_.press(0, step.b, step.c); return 0;
        case Step::Kind::RELEASE: mouse_.release(0); return 0;
        case Step::Kind::TICKS: clock_.advanceTicks(static_cast<std::uint32_t>(step.a)); return 0;
        case Step::Kind::PAUSE: return 0;
        case Step::Kind::CHECK: step.check(); break;
      }
    }
    // Run dry: Esc ends every dialog and edit, so a test that scripted too little fails
    // instead of hanging.
    if (++dryPolls > 3) ranDry = true;
    if (dryPolls > 2000) {
      std::fprintf(stderr, "script ran dry and the program keeps polling\n");
      std::abort();
    }
    return dryPolls > 3 ? KEY_ESC : 0;
  }
  bool keyWaiting() override { return !script.empty() && script.front().kind == Step::Kind::KEY; }
  std::deque<Step> script;
  int dryPolls = 0;
  bool ranDry = false;

 private:
  TestMouse& mouse_;
  VirtualClock& clock_;
};

// A host directory that tests fill with files and subdirectories.
class Folder {
 public:
  explicit Folder(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  void file(const std::string& relative, const std::string& contents = "x") const {
    const auto full = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full) << contents;
  }
  void directory(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(path_) / relative);
  }

 protected:
  std::string path_;
};

// Another drive's directory, removed at the end of the test.
class TempDir : public Folder {
 public:
  TempDir() : Folder(freshPath()) { std::filesystem::create_directories(path_); }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

 private:
  static std::string freshPath() {
    static int serial = 0;
    std::random_device random;
    return (std::filesystem::temp_directory_path() /
            ("tv-dialogs-" + std::to_string(random()) + "-" + std::to_string(++serial)))
        .string();
  }
};

// The test host (drive C: on a fresh temporary directory, virtual clock, scripted mouse,
// recording speaker, the cells) under the screen, window stack, dialog engine, error reporter
// and file selector, with the program's own dialog resource.
struct Rig {
  Rig()
      : disk(host.directory()),
        keyboard(host.mouse, host.clock),
        screen(host.screen, keyboard, host.mouse, host.speaker, host.clock, ScreenConfig{}),
        windows(screen),
        engine(screen, windows, resource),
        errors(engine, host.files),
        selector(engine, errors, host.files, items) {
    EXPECT_EQ(loadDialogResource(dialogResourceBytes(), resource), OK);
    screen.mouseInit();
    screen.initScreen();
    errors.installErrorHandling(false);
  }

  void script(std::vector<Step> steps) {
    for (Step& s : steps) keyboard.script.push_back(std::move(s));
    keyboard.dryPolls = 0;
    keyboard.ranDry = false;
  }
  bool scriptDone() const { return keyboard.script.empty() && !keyboard.ranDry; }
  int beeps() const { return static_cast<int>(host.speaker.tones().size()) + host.speaker.beepCount(); }

  // The characters of a row, columns first..last, as UTF-8 (for readable comparisons).
  std::string row(int r, int first = 1, int last = SCREEN_COLUMNS) const {
    return screenTextAt(textScreen, first, r, last - first + 1);
  }
  bool shows(const std::string& utf8) const { return screenContains(textScreen, utf8); }
  std::uint8_t attrAt(int column, int r) const { return textScreen.at(column, r).attr; }
  std::uint8_t byteOf(std::size_t attr) const { return attributeByte(screen.attr(attr)); }
  std::vector<Cell> cells() const {
    std::vector<Cell> out;
    for (int r = 1; r <= SCREEN_ROWS; ++r)
      for (int c = 1; c <= SCREEN_COLUMNS; ++c) out.push_back(textScreen.at(c, r));
    return out;
  }

  TestHost host;
  Folder disk;  // the directory behind C:
  TextScreen& textScreen = host.screen;
  VirtualClock& clock = host.clock;
  TestMouse& mouse = host.mouse;
  DosFileSystem& files = host.files;
  ScriptedKeyboard keyboard;
  Screen screen;
  WindowStack windows;
  DialogResource resource;
  DialogEngine engine;
  ErrorReporter errors;
  ListItems items;
  FileSelector selector;
};

// A dialog laid out in code: buttons are added in template order (the list runs reversed).
struct ButtonSpec {
  int id;
  int x1, y1, x2, y2;
  const char* label;
  int hotIndex;
};

}  // namespace tv::test
