// The printer streams of the chart bitmaps, byte for byte on small pictures, and how a
// cancel or a refused retry ends them: without the closing sequence.
#include "graphics/bitmap_printer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_printer.h"

namespace tv {
namespace {

const std::string ESC = "\x1b";
const std::string CRLF = "\r\n";

class ScriptedDialogs final : public PrintDialogs {
 public:
  bool retryAfterPrinterError() override {
    ++retries;
    return false;
  }
  void openProgress() override { ++opened; }
  bool stepProgress() override { return ++steps != cancelAtStep; }
  void showProgress(long value, long total) override { lastProgress = {value, total}; }
  void closeProgress() override { ++closed; }

  int cancelAtStep = -1;
  int steps = 0, opened = 0, closed = 0, retries = 0;
  std::pair<long, long> lastProgress{-1, -1};
};

struct Rig {
  Rig() : text(printer, dialogs), graphics(video, memory) {
    text.initPrinter(builtInSettings());
    graphics.initGraphics(VideoAdapter::ADAPTER_VGA, builtInSettings());
  }
  void draw(GraphicsDevice device, PrinterType type) {
    graphics.setPrinterType(type);
    graphics.setDevice(device);
    ASSERT_EQ(graphics.openGraphics(), OK);
    graphics.plot(0, 0);
  }
  TestPrinter printer;
  ScriptedDialogs dialogs;
  TextPrinter text;
  Memory memory;
  VideoCard video;
  Graphics graphics;
};

std::string band(const std::string& bytes480) { return ESC + "K\xE0\x01" + bytes480 + CRLF; }

TEST(PrintBitmap, IbmSmallPictureByteForByte) {
  Rig rig;
  rig.draw(GraphicsDevice::DEVICE_PRINT_SMALL, PrinterType::PRINTER_IBM);
  rig.graphics.closeGraphics(&rig.text, &rig.dialogs);

  std::string first(480, '\0');
  first[15] = '\x80';  // (0, 0) upright: column 15, top dot of band 0
  std::string expected = ESC + "A\x08" + ESC + "2" + CRLF + band(first);
  for (int b = 1; b <= 45; ++b) expected += band(std::string(480, '\0'));
  expected += ESC + "A\x0C" + ESC + "2" + CRLF + CRLF;
  EXPECT_EQ(rig.printer.printed(0), expected);
  EXPECT_EQ(rig.printer.endedJobs(0).size(), 1u);
  EXPECT_EQ(rig.dialogs.steps, 46);
  EXPECT_EQ(rig.dialogs.lastProgress, (std::pair<long, long>{45, 45}));
  EXPECT_EQ(rig.dialogs.closed, 1);
  EXPECT_EQ(rig.graphics.bandBitmap(), nullptr);
}

TEST(PrintBitmap, EpsonLargeSetsOnlyTheLineSpacing) {
  Rig rig;
  rig.draw(GraphicsDevice::DEVICE_PRINT_LARGE, PrinterType::PRINTER_EPSON);
  rig.graphics.closeGraphics(&rig.text, &rig.dialogs);
  const std::string& out = rig.printer.printed(0);
  const std::string start = ESC + "A\x08" + CRLF;
  ASSERT_EQ(out.substr(0, start.size()), start);
  EXPECT_EQ(out.size(), start.size() + 81u * (4 + 480 + 2) + 7 + 2);
  // (0, 0) turned: band 80, column 15, bit 0.
  const std::size_t band80 = start.size() + 80u * 486u + 4u;
  EXPECT_EQ(out[band80 + 15], '\x01');
}

TEST(PrintBitmap, HpSmallPictureRows) {
  Rig rig;
  rig.draw(GraphicsDevice::DEVICE_PRINT_SMALL, PrinterType::PRINTER_HP_LASER);
  rig.graphics.closeGraphics(&rig.text, &rig.dialogs);
  std::string first(60, '\0');
  first[0] = '\x80';
  std::string expected = ESC + "*t75R" + ESC + "*r1A" + ESC + "*b60W" + first;
  for (int y = 1; y <= 360; ++y) expected += ESC + "*b60W" + std::string(60, '\0');
  expected += ESC + "*rB" + ESC + "E";
  EXPECT_EQ(rig.printer.printed(0), expected);
  EXPECT_EQ(rig.dialogs.steps, 361);
}

TEST(PrintBitmap, CancelAndRefusedRetryEndWithoutTheClosingSequence) {
  {
    Rig rig;
    rig.dialogs.cancelAtStep = 3;
    rig.draw(GraphicsDevice::DEVICE_PRINT_LARGE, PrinterType::PRINTER_IBM);
    rig.graphics.closeGraphics(&rig.text, &rig.dialogs);
    const std::string& out = rig.printer.printed(0);
    EXPECT_EQ(out.size(), 7u + 3u * 486u) << "three bands, then nothing";
    EXPECT_EQ(out.find(ESC + "A\x0C"), std::string::npos);
    EXPECT_EQ(rig.dialogs.closed, 1);
    EXPECT_EQ(rig.graphics.bandBitmap(), nullptr);
    EXPECT_EQ(rig.printer.endedJobs(0).size(), 1u);
  }
  {
    Rig rig;
    rig.printer.timeOut(0, 1000);  // the line spacing times out, and the retry is refused
    rig.printer.timeOutAlways(0, false);
    rig.draw(GraphicsDevice::DEVICE_PRINT_LARGE, PrinterType::PRINTER_IBM);
    rig.graphics.closeGraphics(&rig.text, &rig.dialogs);
    EXPECT_EQ(rig.dialogs.retries, 1);
    EXPECT_EQ(rig.printer.printed(0), "") << "after the refused retry the job is silent";
    EXPECT_EQ(rig.dialogs.steps, 1);
  }
  {
    Rig rig;
    rig.printer.timeOut(0, 1);
    rig.draw(GraphicsDevice::DEVICE_PRINT_SMALL, PrinterType::PRINTER_HP_LASER);
    rig.graphics.closeGraphics(&rig.text, &rig.dialogs);
    EXPECT_EQ(rig.printer.printed(0).find(ESC + "*rB"), std::string::npos);
    EXPECT_EQ(rig.printer.printed(0).find(ESC + "E"), std::string::npos);
  }
}

TEST(PrintBitmap, AbsentBitmapPrintsNothing) {
  Rig rig;
  rig.memory.setBudget(100);
  rig.graphics.setDevice(GraphicsDevice::DEVICE_PRINT_LARGE);
  EXPECT_NE(rig.graphics.openGraphics(), OK);
  rig.graphics.closeGraphics(&rig.text, &rig.dialogs);
  EXPECT_EQ(rig.printer.printed(0), "");
  EXPECT_EQ(rig.dialogs.opened, 0);
}

}  // namespace
}  // namespace tv
