// Drawing through every device: the dots that lines, strokes, dotted lines and text set, the
// device mappings of the printer and PCX bitmaps, and the video memory the screens write.
#include "graphics/graphics.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "graphics/font8x8.h"
#include "messages/error_codes.h"

namespace tv {
namespace {

using namespace literals;

using Dots = std::set<std::pair<int, int>>;

struct Rig {
  explicit Rig(VideoAdapter adapter = VideoAdapter::ADAPTER_VGA) : video(adapter), graphics(video, memory) {
    graphics.initGraphics(adapter, builtInSettings());
  }
  Dots screenDots() const {
    Dots dots;
    const VideoPicture pic = video.picture();
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x)
        if (pic.index(x, y) != 0) dots.insert({x, y});
    return dots;
  }
  Memory memory;
  VideoCard video;
  Graphics graphics;
};

Dots row(int y, int fromX, int toX) {
  Dots d;
  for (int x = fromX; x <= toX; ++x) d.insert({x, y});
  return d;
}
Dots join(std::initializer_list<Dots> parts) {
  Dots d;
  for (const Dots& p : parts) d.insert(p.begin(), p.end());
  return d;
}

TEST(DrawLine, DotsOfLinesStrokesAndDottedLines) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    int width;
    bool dotted;
    Dots expected;
  } cases[] = {
      {"the end point is not plotted", 0, 0, 10, 0, 1, false, row(0, 0, 9)},
      {"drawn backwards, still without its end", 10, 0, 0, 0, 1, false, row(0, 1, 10)},
      {"a stroke of length 0 plots nothing", 5, 5, 5, 5, 3, false, {}},
      {"lineWidth 0 draws nothing", 0, 0, 10, 0, 0, false, {}},
      {"three strokes: y, y - 1, y + 1", 0, 10, 4, 10, 3, false,
       join({row(9, 0, 3), row(10, 0, 3), row(11, 0, 3)})},
      {"two strokes of a steep line: x, then x - 1", 10, 0, 10, 3, 2, false,
       {{10, 0}, {10, 1}, {10, 2}, {9, 0}, {9, 1}, {9, 2}}},
      {"diagonal", 0, 0, 3, 3, 1, false, {{0, 0}, {1, 1}, {2, 2}}},
      {"shallow Bresenham, error from dx div 2", 0, 0, 4, 2, 1, false,
       {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"dotted: only dots with both coordinates odd", 0, 1, 7, 1, 1, true,
       {{1, 1}, {3, 1}, {5, 1}}},
      {"dotted on an even row: nothing", 0, 2, 7, 2, 1, true, {}},
      {"dots off the screen are dropped", -3, 0, 2, 0, 1, false, row(0, 0, 1)},
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_EQ(rig.graphics.openGraphics(), OK);
    rig.graphics.state().lineWidth = static_cast<std::int16_t>(c.width);
    rig.graphics.state().dotted = c.dotted;
    rig.graphics.drawLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(rig.screenDots(), c.expected) << c.what;
  }
}

TEST(DrawLine, RectangleClosesItsFourSides) {
  Rig rig;
  ASSERT_EQ(rig.graphics.openGraphics(), OK);
  rig.graphics.state().lineWidth = 1;
  rig.graphics.drawRectangle(0, 0, 3, 2);
  EXPECT_EQ(rig.screenDots(), join({row(0, 0, 3), row(2, 0, 3), {{0, 1}, {3, 1}}}));
}

TEST(DrawText, GlyphsLandOneBlockRightOfTheirCell) {
  Rig rig;
  ASSERT_EQ(rig.graphics.openGraphics(), OK);
  rig.graphics.drawText(100, 50, "A"_cp);
  Dots expected;
  const Glyph8x8& a = chartFont()['A'];
  for (int i = 0; i < 8; ++i)
    for (int n = 7; n >= 0; --n)
      if ((a[i] >> n) & 1) expected.insert({100 + 8 - n, 50 + i});
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(rig.screenDots(), expected);
}

TEST(DrawText, AlignmentsAndScale) {
  struct Case {
    const char* what;
    std::uint8_t h, v, scale;
    int leftmost, topmost;  // of the dots of "HH" drawn at (100, 50)
  } cases[] = {
      // 'H' has its bit 7 set on its first row: the first block is one block right of x.
      {"left, starts at y", ALIGN_LEFT, ALIGN_TOP, 1, 101, 50},
      {"centred at scale 2 starts 16 dots left of x", ALIGN_CENTRE, ALIGN_TOP, 2, 84 + 2, 50},
      {"right of x", ALIGN_RIGHT, ALIGN_TOP, 1, 84 + 1, 50},
      {"ends at y", ALIGN_LEFT, ALIGN_BOTTOM, 1, 101, 42},
      {"centred on y at scale 2", ALIGN_LEFT, ALIGN_MIDDLE, 2, 102, 42},
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_EQ(rig.graphics.openGraphics(), OK);
    rig.graphics.state().textScale = c.scale;
    rig.graphics.setTextAlign(c.h, c.v);
    EXPECT_EQ(rig.graphics.textWidth("HH"_cp), 16 * c.scale);
    rig.graphics.drawText(100, 50, "HH"_cp);
    const Dots dots = rig.screenDots();
    ASSERT_FALSE(dots.empty()) << c.what;
    int left = 10000, top = 10000;
    for (auto [x, y] : dots) {
      left = std::min(left, x);
      top = std::min(top, y);
    }
    EXPECT_EQ(left, c.leftmost) << c.what;
    EXPECT_EQ(top, c.topmost) << c.what;
  }
}

TEST(DrawText, EmptyTextAndUpperCodesDrawNothing) {
  Rig rig;
  ASSERT_EQ(rig.graphics.openGraphics(), OK);
  rig.graphics.drawText(10, 10, ""_cp);
  rig.graphics.drawText(10, 10, Cp437String(1, static_cast<char>(0xDB)));
  EXPECT_TRUE(rig.screenDots().empty());
}

TEST(ChartFont, EveryPrintableCharacterHasDotsAndTheBlankNone) {
  for (int c = 33; c < 127; ++c) {
    int dots = 0;
    for (std::uint8_t r : chartFont()[c]) dots += __builtin_popcount(r);
    EXPECT_GT(dots, 0) << c;
  }
  for (std::uint8_t r : chartFont()[' ']) EXPECT_EQ(r, 0);
}

// Which byte and bit of which bitmap a dot lands in.
TEST(Plot, PrinterAndPcxDeviceMappings) {
  struct Case {
    const char* what;
    GraphicsDevice device;
    PrinterType printer;
    int x, y;
    bool set;
    int band, column;   // band bitmap: the byte
    std::uint8_t bit;   // and its bit; for the HP bitmap band = row, column = byte
  } cases[] = {
      {"large dot-matrix (0,0): column 15 of band 80, bit 0", GraphicsDevice::DEVICE_PRINT_LARGE,
       PrinterType::PRINTER_IBM, 0, 0, true, 80, 15, 0x01},
      {"large dot-matrix (639,449): column 464 of band 1, bit 7",
       GraphicsDevice::DEVICE_PRINT_LARGE, PrinterType::PRINTER_EPSON, 639, 449, true, 1, 464, 0x80},
      {"small (0,0): column 15 of band 0, bit 7", GraphicsDevice::DEVICE_PRINT_SMALL,
       PrinterType::PRINTER_IBM, 0, 0, true, 0, 15, 0x80},
      {"small (449,359): column 464, row 359", GraphicsDevice::DEVICE_PRINT_SMALL,
       PrinterType::PRINTER_IBM, 449, 359, true, 44, 464, 0x01},
      {"small x = 450 is dropped (column 465)", GraphicsDevice::DEVICE_PRINT_SMALL,
       PrinterType::PRINTER_IBM, 450, 0, false, 0, 0, 0},
      {"small y = 368 is past band 45", GraphicsDevice::DEVICE_PRINT_SMALL,
       PrinterType::PRINTER_IBM, 0, 368, false, 0, 0, 0},
      {"large x = 648 gives a negative row", GraphicsDevice::DEVICE_PRINT_LARGE,
       PrinterType::PRINTER_IBM, 648, 0, false, 0, 0, 0},
      {"PCX with the laser printer still draws into the bands", GraphicsDevice::DEVICE_PCX,
       PrinterType::PRINTER_HP_LASER, 0, 0, true, 80, 15, 0x01},
      {"PCX (10,310): column 325", GraphicsDevice::DEVICE_PCX, PrinterType::PRINTER_IBM, 10,
       310, true, 79, 325, 0x04},
      {"laser, large device turned: (0,0) is dot (0,639)", GraphicsDevice::DEVICE_PRINT_LARGE,
       PrinterType::PRINTER_HP_LASER, 0, 0, true, 639, 0, 0x80},
      {"laser, large: (10,479) is dot (479,629)", GraphicsDevice::DEVICE_PRINT_LARGE,
       PrinterType::PRINTER_HP_LASER, 10, 479, true, 629, 59, 0x01},
      {"laser, large: y = 480 turns into x = 480, dropped", GraphicsDevice::DEVICE_PRINT_LARGE,
       PrinterType::PRINTER_HP_LASER, 10, 480, false, 0, 0, 0},
      {"laser, small upright: (9,2)", GraphicsDevice::DEVICE_PRINT_SMALL,
       PrinterType::PRINTER_HP_LASER, 9, 2, true, 2, 1, 0x40},
      {"laser, negative x dropped", GraphicsDevice::DEVICE_PRINT_SMALL,
       PrinterType::PRINTER_HP_LASER, -1, 2, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.graphics.setPrinterType(c.printer);
    rig.graphics.setDevice(c.device);
    ASSERT_EQ(rig.graphics.openGraphics(), OK) << c.what;
    rig.graphics.plot(c.x, c.y);
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    if (const BandBitmap* band = rig.graphics.bandBitmap()) {
      bytes = band->bytes;
      at = static_cast<std::size_t>(c.band) * BAND_COLUMNS + c.column;
    } else {
      ASSERT_NE(rig.graphics.hpBitmap(), nullptr) << c.what;
      bytes = rig.graphics.hpBitmap()->bytes;
      at = static_cast<std::size_t>(c.band) * HP_ROW_BYTES + c.column;
    }
    std::size_t setBytes = 0;
    for (std::uint8_t b : bytes) setBytes += b != 0;
    EXPECT_EQ(setBytes, c.set ? 1u : 0u) << c.what;
    if (c.set) {
      EXPECT_EQ(bytes[at], c.bit) << c.what;
    }
  }
}

TEST(OpenGraphics, TooLittleMemoryLeavesTheBitmapAbsent) {
  Rig rig;
  rig.memory.setBudget(BAND_BITMAP_BYTES - 1);
  rig.graphics.setDevice(GraphicsDevice::DEVICE_PCX);
  EXPECT_EQ(rig.graphics.openGraphics(), ERR_NO_MEMORY);
  EXPECT_EQ(rig.graphics.bandBitmap(), nullptr);
  rig.graphics.state().lineWidth = 1;
  rig.graphics.drawLine(0, 0, 100, 100);  // into nothing, harmlessly

  // The laser bitmap is smaller and fits where the bands did not.
  rig.memory.setBudget(HP_BITMAP_BYTES);
  rig.graphics.setPrinterType(PrinterType::PRINTER_HP_LASER);
  rig.graphics.setDevice(GraphicsDevice::DEVICE_PRINT_SMALL);
  EXPECT_EQ(rig.graphics.openGraphics(), OK);
  EXPECT_EQ(rig.memory.maxAvail(), 0u);
  rig.graphics.closeGraphics();  // without a printer: only freed
  EXPECT_EQ(rig.graphics.hpBitmap(), nullptr);
  EXPECT_EQ(rig.memory.maxAvail(), HP_BITMAP_BYTES);
}

TEST(Screens, CgaAndHerculesWriteTheirInterleavedBanks) {
  {
    Rig rig(VideoAdapter::ADAPTER_CGA);
    ASSERT_EQ(rig.graphics.openGraphics(), OK);
    EXPECT_EQ(rig.video.mode(), VIDEO_MODE_CGA_HIGH);
    rig.graphics.plot(0, 1);    // odd line: second bank
    rig.graphics.plot(9, 2);    // even line 2: 80 bytes on
    EXPECT_EQ(rig.video.readByte(SEGMENT_CGA, 0x2000), 0x80);
    EXPECT_EQ(rig.video.readByte(SEGMENT_CGA, 81), 0x40);
    EXPECT_EQ(rig.screenDots(), (Dots{{0, 1}, {9, 2}}));
    rig.graphics.closeGraphics();
    EXPECT_EQ(rig.video.mode(), VIDEO_MODE_TEXT);
  }
  {
    Rig rig(VideoAdapter::ADAPTER_HERCULES);
    EXPECT_EQ(rig.graphics.maxX(), 719);
    ASSERT_EQ(rig.graphics.openGraphics(), OK);
    ASSERT_TRUE(rig.video.graphicsMode());
    EXPECT_TRUE(rig.graphics.graphicsScreenActive());
    rig.graphics.plot(0, 1);    // bank 1
    rig.graphics.plot(8, 4);    // bank 0, second line of 90 bytes
    rig.graphics.plot(719, 347);
    EXPECT_EQ(rig.video.readByte(SEGMENT_MONO, 0x2000), 0x80);
    EXPECT_EQ(rig.video.readByte(SEGMENT_MONO, 91), 0x80);
    const VideoPicture pic = rig.video.picture();
    EXPECT_EQ(pic.width, 720);
    EXPECT_EQ(pic.height, 348);
    EXPECT_EQ(rig.screenDots(), (Dots{{0, 1}, {8, 4}, {719, 347}}));
    rig.graphics.closeGraphics();
    EXPECT_FALSE(rig.video.graphicsMode());
    EXPECT_EQ(rig.video.herculesCrtcRegister(0), 0x61);
    EXPECT_FALSE(rig.graphics.graphicsScreenActive());
  }
}

TEST(Screens, EgaPlotWritesItsColourAndLeavesTheControllerAsItFoundIt) {
  Rig rig(VideoAdapter::ADAPTER_EGA);
  EXPECT_EQ(rig.graphics.state().drawColour, 15);
  ASSERT_EQ(rig.graphics.openGraphics(), OK);
  EXPECT_EQ(rig.video.mode(), VIDEO_MODE_EGA);
  const auto palette = builtInSettings().egaPalette;
  for (std::uint8_t i = 0; i < 5; ++i) EXPECT_EQ(rig.video.paletteRegister(i), palette[i]);
  rig.graphics.state().drawColour = 3;
  rig.graphics.plot(16, 2);
  rig.graphics.state().drawColour = 4;
  rig.graphics.plot(17, 2);  // same byte: the latches keep the first dot
  rig.graphics.state().drawColour = 2;
  rig.graphics.plot(16, 2);  // drawn again in another colour: the old bits are cleared first
  const VideoPicture pic = rig.video.picture();
  EXPECT_EQ(pic.index(16, 2), 2);
  EXPECT_EQ(pic.index(17, 2), 4);
  EXPECT_EQ(pic.colour(17, 2), egaColour(palette[4]));
  EXPECT_EQ(rig.screenDots(), (Dots{{16, 2}, {17, 2}}));
  EXPECT_EQ(rig.video.graphicsControllerRegister(5), 0x00);
  EXPECT_EQ(rig.video.graphicsControllerRegister(8), 0xFF);
  EXPECT_EQ(rig.video.graphicsControllerRegister(3), 0x00);
  EXPECT_EQ(rig.video.graphicsControllerRegister(1), 0x00);
  EXPECT_EQ(rig.video.sequencerRegister(2), 0x0F);
}

TEST(Screens, AdaptersThatCannotDrawHaveNoScreenDevice) {
  EXPECT_FALSE(screenDevice(VideoAdapter::ADAPTER_MONO));
  EXPECT_FALSE(screenDevice(VideoAdapter::ADAPTER_NONE));
  EXPECT_EQ(screenDevice(VideoAdapter::ADAPTER_VGA_MONO), GraphicsDevice::ADAPTER_VGA_MONO);
  struct Case {
    GraphicsDevice device;
    int maxX, maxY;
  } cases[] = {{GraphicsDevice::DEVICE_PRINT_LARGE, 639, 449},
               {GraphicsDevice::DEVICE_PRINT_SMALL, 449, 359},
               {GraphicsDevice::ADAPTER_CGA, 639, 199},
               {GraphicsDevice::ADAPTER_EGA_MONO, 639, 349},
               {GraphicsDevice::ADAPTER_VGA, 639, 479},
               {GraphicsDevice::ADAPTER_HERCULES, 719, 347},
               {GraphicsDevice::DEVICE_PCX, 639, 310}};
  for (const Case& c : cases) {
    Rig rig;
    rig.graphics.setDevice(c.device);
    EXPECT_EQ(rig.graphics.maxX(), c.maxX);
    EXPECT_EQ(rig.graphics.maxY(), c.maxY);
  }
}

}  // namespace
}  // namespace tv
