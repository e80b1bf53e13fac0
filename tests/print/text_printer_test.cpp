#include "print/text_printer.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_printer.h"

namespace tv {
namespace {

// The boxes as a user answers them, and what the core asked of them, in order.
class ScriptedDialogs final : public PrintDialogs {
 public:
  std::deque<bool> retryAnswers;  // empty: " Annuler"
  int stepsBeforeCancel = -1;     // -1: the dialog is never ended by the user
  std::vector<std::string> events;
  std::vector<std::pair<long, long>> progress;

  std::function<void()> onRetry;  // what the user does while the box is up

  bool retryAfterPrinterError() override {
    events.push_back("error box");
    if (onRetry) onRetry();
    if (retryAnswers.empty()) return false;
    const bool retry = retryAnswers.front();
    retryAnswers.pop_front();
    return retry;
  }
  void openProgress() override { events.push_back("open"); }
  bool stepProgress() override {
    if (stepsBeforeCancel == 0) return false;
    if (stepsBeforeCancel > 0) --stepsBeforeCancel;
    return true;
  }
  void showProgress(long value, long total) override { progress.emplace_back(value, total); }
  void closeProgress() override { events.push_back("close"); }
};

struct Rig {
  explicit Rig(int linesPerPage = 50, std::uint8_t port = 0) {
    settings.linesPerPage = static_cast<std::uint8_t>(linesPerPage);
    settings.printerPort = port;
    text.initPrinter(settings);
  }
  BuiltInSettings settings;
  TestPrinter printer;
  ScriptedDialogs dialogs;
  TextPrinter text{printer, dialogs};
};

std::vector<Cp437String> numbered(int count) {
  std::vector<Cp437String> items;
  for (int i = 1; i <= count; ++i)
    items.push_back(Cp437String("item") + asCp437(std::to_string(i)));
  return items;
}

std::string pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

TEST(ColumnLayout, ColumnsStartAtTheirPositions) {
  struct Case {
    int columns, margin;
    std::vector<int> positions;
  };
  const Case cases[] = {
      {3, 5, {5, 30, 55}},         {1, 0, {0}}, {2, 0, {0, 40}}, {4, 10, {10, 27, 44, 61}},
      {5, 3, {3, 18, 33, 48, 63}},
  };
  for (const Case& c : cases)
    for (std::size_t i = 0; i < c.positions.size(); ++i)
      EXPECT_EQ(columnPosition(static_cast<int>(i) + 1, c.columns, c.margin), c.positions[i])
          << c.columns << " columns, margin " << c.margin;
}

TEST(ColumnLayout, ALineIsPaddedOrCutToTheColumnAndKeptTo160) {
  struct Case {
    const char* name;
    Cp437String before;
    int column;
    Cp437String text;
    Cp437String after;
  };
  const Case cases[] = {
      {"padded", "ab", 2, "XY", Cp437String("ab") + Cp437String(28, ' ') + "XY"},
      {"cut", Cp437String(40, 'a'), 2, "XY", Cp437String(30, 'a') + "XY"},
      {"exact", Cp437String(30, 'a'), 2, "XY", Cp437String(30, 'a') + "XY"},
      {"first column of an empty line", "", 1, "T", "     T"},
      {"kept to 160", "", 3, Cp437String(200, 'z'), Cp437String(55, ' ') + Cp437String(105, 'z')},
  };
  for (const Case& c : cases) {
    Cp437String line = c.before;
    addToColumn(line, c.column, 3, 5, c.text);
    EXPECT_EQ(line, c.after) << c.name;
  }
}

TEST(TextPrinter, LinesGoToThePortOfTheSettings) {
  Rig rig(50, 2);
  rig.text.printLine("Cours du 02/01/90");
  rig.text.printString("\x82t\xE9");
  EXPECT_EQ(rig.printer.printed(2), "Cours du 02/01/90\r\n\x82t\xE9");
  EXPECT_EQ(rig.printer.printed(0), "");
  rig.text.endJob();
  ASSERT_EQ(rig.printer.endedJobs(2).size(), 1u);
}

TEST(TextPrinter, RetryResendsTheSameCharacterUntilItGoesThrough) {
  Rig rig;
  rig.printer.timeOut(0, 2);
  rig.dialogs.retryAnswers = {true, true};
  EXPECT_TRUE(rig.text.printChar('A'));
  EXPECT_EQ(rig.printer.printed(0), "A");
  EXPECT_EQ(rig.printer.attempts(0), 3);
  EXPECT_EQ(rig.dialogs.events, (std::vector<std::string>{"error box", "error box"}));
  EXPECT_FALSE(rig.text.printerAborted());
}

TEST(TextPrinter, CancellingMakesTheRestOfTheJobSilentUntilReset) {
  Rig rig;
  rig.text.printString("AB");
  rig.printer.timeOut(0, 1);
  rig.text.printString("CDE");  // C times out, " Annuler"
  rig.text.printLine("more");
  EXPECT_TRUE(rig.text.printerAborted());
  EXPECT_TRUE(rig.text.printChar('F'));
  EXPECT_EQ(rig.printer.printed(0), "ABF");  // printChar itself does not look at the flag
  EXPECT_EQ(rig.dialogs.events, (std::vector<std::string>{"error box"}));
  rig.text.resetPrinterAbort();
  rig.text.printString("G");
  EXPECT_EQ(rig.printer.printed(0), "ABFG");
}

// A printer that answers every byte with the given status and keeps nothing.
class FixedStatusPrinter final : public Printer {
 public:
  explicit FixedStatusPrinter(std::uint8_t status) : status_(status) {}
  std::uint8_t printByte(std::size_t, std::uint8_t) override { return status_; }
  std::uint8_t endJob(std::size_t) override { return status_; }

 private:
  std::uint8_t status_;
};

TEST(TextPrinter, OnlyTheTimeOutBitCounts) {
  for (std::uint8_t status :
       {std::uint8_t{0x00}, std::uint8_t{PRINTER_IO_ERROR | PRINTER_OUT_OF_PAPER},
        std::uint8_t{0xFE}}) {
    FixedStatusPrinter printer(status);
    ScriptedDialogs dialogs;
    TextPrinter text(printer, dialogs);
    EXPECT_TRUE(text.printChar('x')) << int(status);
    EXPECT_TRUE(dialogs.events.empty());
  }
  FixedStatusPrinter printer(PRINTER_TIME_OUT | PRINTER_READY);
  ScriptedDialogs dialogs;
  TextPrinter text(printer, dialogs);
  EXPECT_FALSE(text.printChar('x'));
  EXPECT_TRUE(text.printerAborted());
}

TEST(PrintColumns, ItemsRunDownEachColumnAndTheLastPageIsFilled) {
  Rig rig(3);
  const auto items = numbered(5);
  rig.text.printColumns(items, "Titre", "Nom", 1, 6, 2, 0);
  EXPECT_EQ(rig.printer.printed(0), "Titre\r\n" + pad("Nom", 40) + "Nom\r\n" +  //
                                        pad("item1", 40) + "item4\r\n" +        //
                                        pad("item2", 40) + "item5\r\n" +        //
                                        "item3\r\n\x0C");
  ASSERT_EQ(rig.printer.endedJobs(0).size(), 1u);
  EXPECT_EQ(rig.dialogs.events, (std::vector<std::string>{"open", "close"}));
  EXPECT_EQ(rig.dialogs.progress, (std::vector<std::pair<long, long>>{{3, 6}, {5, 6}, {7, 6}}));
}

TEST(PrintColumns, PagesFollowWithAFormFeedEach) {
  Rig rig(2);
  const auto items = numbered(5);
  rig.text.printColumns(items, "T", "H", 1, 6, 2, 5);
  const std::string header = pad("     H", 42) + "H\r\n";  // columns at 5 and 42
  const std::string expected = "     T\r\n" + header + pad("     item1", 42) + "item3\r\n" +
                               pad("     item2", 42) + "item4\r\n\x0C" +  //
                               "     T\r\n" + header + "     item5\r\n" + "\r\n\x0C";
  EXPECT_EQ(rig.printer.printed(0), expected);
  EXPECT_EQ(rig.dialogs.progress,
            (std::vector<std::pair<long, long>>{{3, 6}, {5, 6}, {7, 6}, {9, 6}}));
}

TEST(PrintColumns, StartsPastFirstAndStopsBeforeEnd) {
  Rig rig(4);
  const auto items = numbered(10);
  rig.text.printColumns(items, "T", "H", 3, 6, 1, 0);
  EXPECT_EQ(rig.printer.printed(0), "T\r\nH\r\nitem3\r\nitem4\r\nitem5\r\n\r\n\x0C");
}

TEST(PrintColumns, CancelledFromTheDialogEndsWithoutFormFeed) {
  Rig rig(3);
  rig.dialogs.stepsBeforeCancel = 1;
  const auto items = numbered(5);
  rig.text.printColumns(items, "T", "H", 1, 6, 1, 0);
  EXPECT_EQ(rig.printer.printed(0), "T\r\nH\r\nitem1\r\nitem2\r\n");
  EXPECT_EQ(rig.dialogs.events, (std::vector<std::string>{"open", "close"}));
  EXPECT_EQ(rig.printer.endedJobs(0).size(), 1u);
}

TEST(PrintColumns, AbortedOnTheTitleStopsTheJob) {
  Rig rig(3);
  rig.printer.timeOutAlways(0, true);
  const auto items = numbered(5);
  rig.text.printColumns(items, "T", "H", 1, 6, 1, 0);
  EXPECT_EQ(rig.printer.printed(0), "");
  EXPECT_EQ(rig.printer.attempts(0), 1);
  EXPECT_EQ(rig.dialogs.events, (std::vector<std::string>{"open", "error box", "close"}));
  EXPECT_EQ(rig.printer.endedJobs(0).size(), 1u);
}

// The third byte of "item1" times out and the user gives up.
TEST(PrintColumns, AbortedInTheListStopsThere) {
  const auto items = numbered(5);
  BuiltInSettings settings;
  settings.linesPerPage = 3;
  class TimeOutAt final : public Printer {
   public:
    explicit TimeOutAt(int at) : at_(at) {}
    std::uint8_t printByte(std::size_t, std::uint8_t byte) override {
      if (--at_ == 0) return PRINTER_TIME_OUT;
      printed.push_back(static_cast<char>(byte));
      return PRINTER_READY;
    }
    std::uint8_t endJob(std::size_t) override { return PRINTER_READY; }
    std::string printed;

   private:
    int at_;
  } printer(3 + 3 + 3);
  ScriptedDialogs dialogs;
  TextPrinter text(printer, dialogs);
  text.initPrinter(settings);
  text.printColumns(items, "T", "H", 1, 6, 1, 0);
  EXPECT_EQ(printer.printed, "T\r\nH\r\nit");
  EXPECT_TRUE(text.printerAborted());
  EXPECT_EQ(dialogs.events, (std::vector<std::string>{"open", "error box", "close"}));
  EXPECT_TRUE(dialogs.progress.empty());
}

TEST(PrintColumns, ANewJobClearsAnEarlierAbort) {
  Rig rig(1);
  rig.printer.timeOut(0, 1);
  rig.text.printChar('x');
  ASSERT_TRUE(rig.text.printerAborted());
  const auto items = numbered(1);
  rig.text.printColumns(items, "T", "H", 1, 2, 1, 0);
  EXPECT_EQ(rig.printer.printed(0), "T\r\nH\r\nitem1\r\n\x0C");
}

TEST(PrintColumns, NothingToPrintStillEndsTheJob) {
  Rig rig;
  rig.text.printColumns({}, "T", "H", 1, 1, 3, 5);
  EXPECT_EQ(rig.printer.printed(0), "");
  EXPECT_EQ(rig.printer.endedJobs(0), (std::vector<std::string>{""}));
}

TEST(TextPrinter, APageLengthOfZeroIsTheDeliveredOne) {
  Rig rig(0);
  EXPECT_EQ(rig.text.linesPerPage(), DELIVERED_LINES_PER_PAGE);
  Rig sixty(60);
  EXPECT_EQ(sixty.text.linesPerPage(), 60);
}

// ---------------------------------------------------------------------------------------------
// The print-screen key

// Interrupt 5 as a test holds it: the key is pressed by calling what is installed.
class HeldVector final : public PrintScreenVector {
 public:
  Handler exchange(Handler handler) override {
    Handler previous = std::move(current);
    current = std::move(handler);
    return previous;
  }
  void press() {
    if (current) current();
  }
  Handler current;
};

// A screen of dots with a few cells that matter: text at the top left, a frame character, a
// control character in the last cell.
TextScreen dottedScreen() {
  TextScreen screen;
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) screen.put(column, row, '.', 0x07);
  const std::string top = "Cours\x82";
  for (std::size_t i = 0; i < top.size(); ++i)
    screen.put(static_cast<int>(i) + 1, 1, static_cast<std::uint8_t>(top[i]), 0x1E);
  screen.put(1, 2, 0xC9, 0x1E);
  screen.put(80, 25, 0x07, 0x07);
  screen.put(40, 13, 0x00, 0x07);
  return screen;
}

std::string expectedScreen() {
  std::string text(SCREEN_COLUMNS * SCREEN_ROWS, '.');
  text.replace(0, 6, "Cours\x82");
  text[80] = '\xC9';
  text[12 * 80 + 39] = ' ';
  text.back() = ' ';
  return text;
}

TEST(PrintScreen, TheTextScreenGoesOutAsOneStreamWithControlCharactersAsBlanks) {
  Rig rig;
  const TextScreen screen = dottedScreen();
  rig.text.printScreen(screen);
  EXPECT_EQ(rig.printer.printed(0), expectedScreen());
  EXPECT_EQ(rig.printer.endedJobs(0), (std::vector<std::string>{expectedScreen()}));

  // " Annuler" on a time-out stops there and ends the job; the next press prints it all.
  Rig failing;
  failing.printer.timeOut(0, 3);
  failing.dialogs.retryAnswers = {true, true};  // two retries, then " Annuler"
  failing.text.printScreen(screen);
  EXPECT_EQ(failing.printer.attempts(0), 3);
  EXPECT_TRUE(failing.text.printerAborted());
  EXPECT_EQ(failing.printer.endedJobs(0), (std::vector<std::string>{""}));
  failing.text.printScreen(screen);
  EXPECT_FALSE(failing.text.printerAborted());
  EXPECT_EQ(failing.printer.printed(0), expectedScreen());
}

TEST(PrintScreen, TheKeyPrintsTheScreenOnceUnlessAGraphicsScreenIsShown) {
  Rig rig;
  const TextScreen screen = dottedScreen();
  HeldVector vector;
  int earlierHandler = 0;
  vector.current = [&] { ++earlierHandler; };
  rig.text.installPrintScreen(vector, screen);

  // The retry box polls the keyboard: a press while it is up does not start a second print.
  rig.printer.timeOut(0, 1);
  rig.dialogs.retryAnswers = {true};
  rig.dialogs.onRetry = [&] { vector.press(); };
  vector.press();
  EXPECT_EQ(rig.printer.printed(0), expectedScreen());
  EXPECT_EQ(rig.printer.endedJobs(0).size(), 1u);
  EXPECT_EQ(earlierHandler, 0);

  // While a chart is on the screen the key belongs to the handler that was there before.
  rig.text.setGraphicsScreenActive(true);
  vector.press();
  EXPECT_EQ(earlierHandler, 1);
  EXPECT_EQ(rig.printer.endedJobs(0).size(), 1u);

  // At exit the earlier handler is put back.
  rig.text.restorePrintScreen();
  vector.press();
  EXPECT_EQ(earlierHandler, 2);
  EXPECT_EQ(rig.printer.endedJobs(0).size(), 1u);
}

TEST(PrintScreen, PressedDuringAnotherJobItsScreenGoesOutInThatJob) {
  Rig rig;
  const TextScreen screen = dottedScreen();
  rig.text.printLine("Liste");
  rig.text.printScreen(screen);
  EXPECT_TRUE(rig.printer.endedJobs(0).empty());
  rig.text.printLine("fin");
  rig.text.endJob();
  EXPECT_EQ(rig.printer.endedJobs(0),
            (std::vector<std::string>{"Liste\r\n" + expectedScreen() + "fin\r\n"}));
}

}  // namespace
}  // namespace tv
