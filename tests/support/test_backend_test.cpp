// The test backends other modules' tests stand on: they must behave like the real services
// where a program can tell the difference.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_directory.h"
#include "tests/support/test_host.h"

namespace tv {
namespace {

using namespace tv::literals;

TEST(TestKeyboard, PlaysTheQueueThenAnswersNothing) {
  TestKeyboard keyboard;
  keyboard.pushKeys({187, 13});
  keyboard.pushText("é!");
  EXPECT_TRUE(keyboard.keyWaiting());
  std::vector<int> got;
  for (int i = 0; i < 5; ++i) got.push_back(keyboard.getKey());
  EXPECT_EQ(got, (std::vector<int>{187, 13, 0x82, '!', 0}));
  EXPECT_FALSE(keyboard.keyWaiting());
}

TEST(TestKeyboard, IdleHookSeesEachEmptyPollAndMayPushKeys) {
  VirtualClock clock;
  TestKeyboard keyboard;
  keyboard.setIdleClock(&clock, 5);
  int hookCalls = 0;
  keyboard.setIdleHook([&] {
    if (++hookCalls == 3) keyboard.pushKey(27);
  });
  int polls = 0;
  std::uint8_t key = 0;
  while ((key = keyboard.getKey()) == 0) ++polls;
  EXPECT_EQ(key, 27) << "the key pushed by the hook is returned by the same poll";
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(clock.elapsedMs(), 15u) << "each empty poll costs the idle sleep in virtual time";
  EXPECT_EQ(keyboard.idlePolls(), 0u) << "a key resets the count";
}

TEST(TestKeyboardDeathTest, AProgramWaitingForeverEndsTheTest) {
  TestKeyboard keyboard;
  keyboard.setIdleLimit(100);
  EXPECT_DEATH(
      {
        while (keyboard.getKey() == 0) {
        }
      },
      "polls without a key");
}

TEST(TestMouse, ActsLikeTheDriver) {
  TestMouse mouse;
  EXPECT_EQ(mouse.reset(), 2);
  EXPECT_FALSE(mouse.pointerVisible()) << "hidden after reset";
  mouse.show();
  mouse.show();
  EXPECT_TRUE(mouse.pointerVisible());
  mouse.hide();
  mouse.hide();
  mouse.show();
  EXPECT_FALSE(mouse.pointerVisible()) << "hide counts: two hides need two shows";

  mouse.click(0, 11, 6);
  mouse.click(0, 12, 6);
  mouse.press(1, 80, 25);
  EXPECT_EQ(mouse.status().buttons, 2);
  EXPECT_EQ(mouse.status().x, 632);
  MousePressInfo left = mouse.pressInfo(0);
  EXPECT_EQ(left.count, 2);
  EXPECT_EQ(left.x, 88);
  EXPECT_EQ(left.y, 40);
  EXPECT_EQ(mouse.pressInfo(0).count, 0);
  EXPECT_EQ(mouse.pressInfo(1).count, 1);

  TestMouse none;
  none.setButtonCount(0);
  EXPECT_EQ(none.reset(), 0);
  none.click(0, 5, 5);
  EXPECT_EQ(none.pressInfo(0).count, 0);
  EXPECT_EQ(none.status().x, 0);
}

TEST(TestSpeaker, RecordsTonesAndBeeps) {
  TestSpeaker speaker;
  speaker.tone(800, 50);
  speaker.beep();
  EXPECT_EQ(speaker.tones(), (std::vector<ToneRecord>{{800, 50}}));
  EXPECT_EQ(speaker.beepCount(), 1);
}

TEST(ScreenHelpers, RowsReadBackAsUtf8OrCodePage437) {
  TextScreen screen;
  const Cp437String text = "╔═ Démo ═╗"_cp;
  for (std::size_t i = 0; i < text.size(); ++i) screen.put(3 + static_cast<int>(i), 2, byteAt(text, i), 0x1E);
  screen.put(1, 3, 0, 0x07);
  EXPECT_EQ(screenRowText(screen, 2), "  ╔═ Démo ═╗");
  EXPECT_EQ(screenTextAt(screen, 4, 2, 6), "═ Démo");
  EXPECT_EQ(screenRowCp437(screen, 2).size(), 80u);
  EXPECT_EQ(screenRowCp437(screen, 2).substr(2, 3), "\xC9\xCD ");
  EXPECT_EQ(screenRowText(screen, 3), "") << "NUL cells are blanks";
  EXPECT_TRUE(screenContains(screen, "Démo"));
  EXPECT_FALSE(screenContains(screen, "Demo"));
}

TEST(ScreenTextOutput, WritesLikeTheTeletypeAndScrollsAtTheBottom) {
  TextScreen screen;
  ScreenTextOutput out(screen);
  out.clearScreen();
  for (int line = 1; line <= 25; ++line) {
    out.write(asCp437("ligne " + std::to_string(line)));
    if (line < 25) out.lineBreak();
  }
  EXPECT_EQ(screenRowText(screen, 1), "ligne 1");
  EXPECT_EQ(screenRowText(screen, 25), "ligne 25");
  EXPECT_EQ(screen.cursorColumn(), 9);
  out.lineBreak();
  out.write("fin");
  EXPECT_EQ(screenRowText(screen, 1), "ligne 2") << "scrolled by one";
  EXPECT_EQ(screenRowText(screen, 24), "ligne 25");
  EXPECT_EQ(screenRowText(screen, 25), "fin");

  out.clearScreen();
  out.write(Cp437String(85, 'x'));
  EXPECT_EQ(screenRowText(screen, 2), "xxxxx") << "a long line wraps";
}

TEST(TestHost, DriveCIsAFreshDirectoryRemovedAfterwards) {
  std::string directory;
  {
    TestHost host({"/M"});
    directory = host.directory();
    ASSERT_TRUE(std::filesystem::is_directory(directory));
    std::ofstream(host.hostFile("COTES.BRS")) << "x";
    EXPECT_TRUE(host.host().files.exists("C:\\cotes.brs"));
    EXPECT_TRUE(host.host().commandLine.monochrome());
    EXPECT_EQ(host.host().settings.doubleClickTicks, 7);
    host.host().keyboard.getKey();
    EXPECT_EQ(host.clock.elapsedMs(), 5u) << "idle polls move the virtual clock";
  }
  EXPECT_FALSE(std::filesystem::exists(directory));
}

// What a program sees of a printer: the status bits, the bytes per port, the jobs.
TEST(TestPrinter, AnswersAsTheHostPrinterDoes) {
  TempDirectory dir("tv-printer");
  HostPrinter host({PrinterSink{PrinterSink::Kind::FILE, dir.file("1")},
                    PrinterSink{PrinterSink::Kind::FILE, dir.file("2")},
                    PrinterSink{PrinterSink::Kind::DEVICE, "/dev/full"}});
  TestPrinter test;
  test.timeOutAlways(2, true);
  for (Printer* printer : {static_cast<Printer*>(&host), static_cast<Printer*>(&test)}) {
    EXPECT_EQ(printer->printByte(0, 'a'), PRINTER_READY);
    EXPECT_EQ(printer->printByte(1, 'b'), PRINTER_READY);
    EXPECT_TRUE(printer->printByte(2, 'c') & PRINTER_TIME_OUT);
    EXPECT_TRUE(printer->printByte(3, 'd') & PRINTER_TIME_OUT);
    EXPECT_EQ(printer->endJob(0), PRINTER_READY);
    EXPECT_EQ(printer->endJob(1), PRINTER_READY);
  }
  std::ifstream first(dir.file("1"));
  std::string content;
  std::getline(first, content);
  EXPECT_EQ(content, "a");
  EXPECT_EQ(test.printed(0), "a");
  EXPECT_EQ(test.printed(1), "b");
  EXPECT_EQ(test.printed(2), "");
  EXPECT_EQ(test.endedJobs(0), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace tv
