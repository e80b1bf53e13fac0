#pragma once
// A whole application session headless: real DOS files over a temporary directory as C:, a
// virtual clock, a bare text screen and a keyboard that plays a script. A script step can also
// run a probe, so a test looks at the screen while a dialog is waiting for its next key.
//
// When the script runs dry the keyboard answers Esc a few times (closing any dialog) and then
// Ctrl-Q, so a session that waits for more than the test gave still ends; ranDry tells.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/host.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "shell/application.h"
#include "stockfile/store.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_printer.h"
#include "tui/screen.h"

namespace tv::test {


struct ScriptStep {
  KeyCode key = 0;
  std::function<void()> probe;  // run instead of giving a key
};
inline ScriptStep key(KeyCode code) { return {code, {}}; }
inline ScriptStep probe(std::function<void()> check) { return {0, std::move(check)}; }
inline std::vector<ScriptStep> text(const std::string& typed) {
  std::vector<ScriptStep> steps;
  for (char c : typed) steps.push_back(key(static_cast<KeyCode>(c)));
  return steps;
}

class ScriptKeyboard final : public Keyboard {
 public:
  std::uint8_t getKey() override {
    while (!script.empty()) {
      ScriptStep step = std::move(script.front());
      script.pop_front();
      if (step.probe) {
        step.probe();
        continue;
      }
      return step.key;
    }
    ranDry = true;
    // A loop that takes neither Esc nor Ctrl-Q would spin for ever: stop the test instead.
    if (++dryPolls > 100000) {
      std::fputs("the session never ended after its script ran dry\n", stderr);
      std::abort();
    }
    return dryPolls <= 8 ? KEY_ESC : 17;
  }
  // The script is typed as the program asks for keys, never ahead: flushKeys drops nothing.
  bool keyWaiting() override { return false; }

  std::deque<ScriptStep> script;
  bool ranDry = false;
  int dryPolls = 0;
};

class NoMouse final : public Mouse {
 public:
  int reset() override { return 0; }
  void show() override {}
  void hide() override {}
  MouseStatus status() override { return {}; }
  MousePressInfo pressInfo(int) override { return {}; }
};

class CountingSpeaker final : public Speaker {
 public:
  void tone(int, int) override { ++tones; }
  void beep() override { ++beeps; }
  int tones = 0;
  int beeps = 0;
};

// One stock of a fixture file: its name and a quote at each of the file's dates (0 = none).
struct FixtureStock {
  std::string name;
  std::vector<double> quotes;
};


class Session {
 public:
  explicit Session(std::vector<std::string> parameters = {}) {
    files.mapDrive('C', dir.path());
    files.setCurrentDrive('C');
    std::vector<Cp437String> converted;
    for (const auto& parameter : parameters) converted.push_back(fromUtf8(parameter));
    commandLine = CommandLine(std::move(converted));
  }

  // A stock file made through the store, as a reception would fill it: dates (day numbers,
  // oldest first) and stocks; names are padded to 20 characters. Returns the DOS path.
  Cp437String makeStockFile(const std::string& name, const std::vector<DayNumber>& days,
                            const std::vector<FixtureStock>& stocks, int maxQuotes = 100,
                            const std::string& commandName = "C:COTES.MTL") {
    const Cp437String path = Cp437String("C:\\") + fromUtf8(name);
    VirtualClock fixtureClock;
    Memory fixtureMemory;
    StockStore store(files, fixtureClock, fixtureMemory);
    store.initStore();
    store.commandBlock().fill(0);
    store.commandBlock()[0] = static_cast<std::uint8_t>(commandName.size());
    for (std::size_t i = 0; i < commandName.size(); ++i)
      store.commandBlock()[1 + i] = static_cast<std::uint8_t>(commandName[i]);
    EXPECT_EQ(store.createStockFile(path, maxQuotes), OK);
    EXPECT_EQ(store.openStockFile(path), OK);
    std::vector<int> slots;
    for (DayNumber day : days) {
      DateSlotResult slot;
      EXPECT_EQ(store.findOrAddDate(day, slot), OK);
      slots.push_back(slot.slot);
    }
    for (const FixtureStock& stock : stocks) {
      Cp437String padded = fromUtf8(stock.name);
      padded.resize(STOCK_NAME_LENGTH, ' ');
      // addStock takes two quotes; the rest go in as a whole series.
      const int slotB = slots.size() > 1 ? slots[1] : slots[0];
      EXPECT_EQ(store.addStock(padded, slots[0], slotB, stock.quotes[0],
                               stock.quotes.size() > 1 ? stock.quotes[1] : stock.quotes[0]),
                OK);
    }
    EXPECT_EQ(store.endUpdate(), OK);
    for (const FixtureStock& stock : stocks) {
      Cp437String padded = fromUtf8(stock.name);
      padded.resize(STOCK_NAME_LENGTH, ' ');
      const int number = store.findStockByName(padded);
      EXPECT_GT(number, 0);
      EXPECT_EQ(store.loadSeries(number), OK);
      StockSeries* series = store.mutableCurrentSeries();
      for (std::size_t i = 0; i < stock.quotes.size(); ++i) series->quotes[i] = stock.quotes[i];
      EXPECT_EQ(store.storeSeries(number), OK);
    }
    return path;
  }

  // Keys, probes and typed texts, in the order given.
  struct Piece {
    Piece(ScriptStep step) : steps{std::move(step)} {}
    Piece(std::vector<ScriptStep> many) : steps(std::move(many)) {}
    std::vector<ScriptStep> steps;
  };
  void play(std::initializer_list<Piece> pieces) {
    for (const Piece& piece : pieces)
      for (const ScriptStep& step : piece.steps) keyboard.script.push_back(step);
  }
  void play(const std::vector<ScriptStep>& steps) {
    for (const ScriptStep& step : steps) keyboard.script.push_back(step);
  }

  // Starts the application (opening the start files, which may already run dialogs).
  Application& start() {
    host_ = std::make_unique<Host>(Host{files, clock, memory, settings, commandLine, text,
                                        keyboard, mouse, speaker, printer});
    app_ = std::make_unique<Application>(*host_, options);
    app_->startUp();
    return *app_;
  }
  // Runs the command loop until "Quitter"; the number of commands dispatched.
  int runToEnd() {
    int turns = 0;
    while (app_->runOnce()) ++turns;
    return turns;  // the screen stays as the last command left it, for the test to read
  }
  Application& app() { return *app_; }

  // Row text, columns from..to inclusive, as UTF-8 with the glyphs the screen shows.
  std::string row(int r, int from = 1, int to = SCREEN_COLUMNS) const {
    std::string line;
    for (int c = from; c <= to; ++c) appendUtf8(line, cp437ToUnicode(text.at(c, r).ch));
    return line;
  }
  std::string trimmedRow(int r, int from = 1, int to = SCREEN_COLUMNS) const {
    std::string line = row(r, from, to);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  }
  bool screenShows(const std::string& utf8) const {
    for (int r = 1; r <= SCREEN_ROWS; ++r)
      if (row(r).find(utf8) != std::string::npos) return true;
    return false;
  }
  std::string screenText() const {
    std::string all;
    for (int r = 1; r <= SCREEN_ROWS; ++r) all += row(r) + "\n";
    return all;
  }
  std::vector<Cell> cells() const {
    std::vector<Cell> all;
    for (int r = 1; r <= SCREEN_ROWS; ++r)
      for (int c = 1; c <= SCREEN_COLUMNS; ++c) all.push_back(text.at(c, r));
    return all;
  }

  tv::TempDirectory dir{"tv-shell"};
  DosFileSystem files;
  VirtualClock clock;
  Memory memory;
  BuiltInSettings settings;
  ApplicationOptions options;  // what main hands the application besides the host
  CommandLine commandLine;
  TextScreen text;
  ScriptKeyboard keyboard;
  NoMouse mouse;
  CountingSpeaker speaker;
  TestPrinter printer;

 private:
  std::unique_ptr<Host> host_;
  std::unique_ptr<Application> app_;
};

}  // namespace tv::test
