#include "print/commands/print_dialogs.h"

#include <gtest/gtest.h>

#include "tests/support/test_printer.h"
#include "tests/tui/dialog_rig.h"

namespace tv {
namespace {

using test::check;
using test::key;
using test::pause;

struct PrintRig : test::Rig {
  PrintRig() {
    BuiltInSettings settings;
    settings.linesPerPage = 3;
    text.initPrinter(settings);
  }
  TestPrinter printer;
  PrintDialogBoxes boxes{engine};
  TextPrinter text{printer, boxes};
  std::vector<Cp437String> items = {"un", "deux", "trois", "quatre"};
};

TEST(PrintDialogs, TheProgressDialogIsUpWhileTheListPrints) {
  PrintRig rig;
  rig.script({check([&] {
                EXPECT_TRUE(rig.shows("Impression en cours."));
                EXPECT_TRUE(rig.shows("Annuler"));
                EXPECT_EQ(rig.printer.printed(0), "T\r\nH\r\nun\r\n");
              }),
              pause(), pause()});
  rig.text.printColumns(rig.items, "T", "H", 1, 4, 1, 0);
  EXPECT_EQ(rig.printer.printed(0), "T\r\nH\r\nun\r\ndeux\r\ntrois\r\n\x0C");
  EXPECT_TRUE(rig.scriptDone());
  EXPECT_TRUE(rig.windows.empty());
  EXPECT_FALSE(rig.shows("Impression en cours."));
}

TEST(PrintDialogs, EscapeOrTheHotLetterStopsThePrint) {
  for (KeyCode stop : {KeyCode{KEY_ESC}, KeyCode{'a'}, KeyCode{KEY_ENTER}}) {
    PrintRig rig;
    rig.script({pause(), key(stop)});
    rig.text.printColumns(rig.items, "T", "H", 1, 4, 1, 0);
    EXPECT_EQ(rig.printer.printed(0), "T\r\nH\r\nun\r\ndeux\r\n") << int(stop);
    EXPECT_EQ(rig.printer.endedJobs(0).size(), 1u);
    EXPECT_TRUE(rig.windows.empty());
  }
}

TEST(PrintDialogs, RetryBoxSendsTheCharacterAgain) {
  PrintRig rig;
  rig.printer.timeOut(0, 1);
  rig.script({pause(), check([&] {
                EXPECT_TRUE(rig.shows("Erreur sur l'imprimante."));
                EXPECT_TRUE(rig.shows("Recommencer"));
              }),
              key('r')});
  rig.text.printLine("abc");
  EXPECT_EQ(rig.printer.printed(0), "abc\r\n");
  EXPECT_FALSE(rig.text.printerAborted());
  EXPECT_TRUE(rig.scriptDone());
  EXPECT_TRUE(rig.windows.empty());
}

TEST(PrintDialogs, CancellingTheRetryBoxAbortsTheJob) {
  for (KeyCode answer : {KeyCode{KEY_ENTER}, KeyCode{KEY_ESC}, KeyCode{'a'}}) {
    PrintRig rig;
    rig.printer.timeOutAlways(0, true);
    // A key typed while the printer stalled does not answer the box.
    rig.script({key('r'), pause(), key(answer)});
    rig.text.printLine("abc");
    EXPECT_TRUE(rig.text.printerAborted()) << int(answer);
    EXPECT_EQ(rig.printer.attempts(0), 1);
    EXPECT_TRUE(rig.windows.empty());
  }
}

}  // namespace
}  // namespace tv
