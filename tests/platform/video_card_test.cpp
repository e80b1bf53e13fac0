// The video card as the drawing code programs it: register sequences and the picture that
// results, for the EGA/VGA graphics controller, CGA's two banks and the Hercules ports.
#include <gtest/gtest.h>

#include <vector>

#include "platform/video.h"

namespace tv {
namespace {

struct Out {
  enum Kind { BYTE, WORD, READ, WRITE } kind;
  std::uint16_t a;  // port, or offset at A000h
  std::uint16_t v;
};

void run(VideoCard& card, const std::vector<Out>& steps) {
  for (const Out& s : steps) {
    switch (s.kind) {
      case Out::BYTE: card.outByte(s.a, static_cast<std::uint8_t>(s.v)); break;
      case Out::WORD: card.outWord(s.a, s.v); break;
      case Out::READ: (void)card.readByte(SEGMENT_EGA, s.a); break;
      case Out::WRITE: card.writeByte(SEGMENT_EGA, s.a, static_cast<std::uint8_t>(s.v)); break;
    }
  }
}

TEST(VideoCard, GraphicsControllerSequences) {
  constexpr std::uint16_t GC = PORT_GRAPHICS_CONTROLLER, SEQ = PORT_SEQUENCER;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> before;  // planes 0-3 at offset 0
    std::vector<Out> steps;
    std::vector<std::uint8_t> after;
  } cases[] = {
      {"write mode 2 with a bit mask: the colour in one bit, the rest from the latches",
       {0x0F, 0xF0, 0x00, 0xFF},
       {{Out::WORD, GC, 0x0205}, {Out::WORD, GC, 0x1008}, {Out::READ, 0, 0}, {Out::WRITE, 0, 0x05}},
       {0x1F, 0xE0, 0x10, 0xEF}},
      {"plot's clearing write of 0 first, then the colour",
       {0x10, 0x10, 0x10, 0x10},
       {{Out::WORD, GC, 0x0205}, {Out::WORD, GC, 0x1008}, {Out::READ, 0, 0},
        {Out::WRITE, 0, 0x00}, {Out::WRITE, 0, 0x02}},
       {0x00, 0x10, 0x00, 0x00}},
      {"without a read the latches are stale: the other bits come from the last read",
       {0xFF, 0xFF, 0xFF, 0xFF},
       {{Out::WORD, GC, 0x0205}, {Out::WORD, GC, 0x8008}, {Out::WRITE, 0, 0x00}},
       {0x00, 0x00, 0x00, 0x00}},
      {"map mask keeps planes out of a write",
       {0x00, 0x00, 0x00, 0x00},
       {{Out::WORD, SEQ, 0x0302}, {Out::WRITE, 0, 0xAA}},
       {0xAA, 0xAA, 0x00, 0x00}},
      {"write mode 0 with set/reset enabled on planes 0 and 2",
       {0x00, 0x00, 0x00, 0x00},
       {{Out::WORD, GC, 0x0100}, {Out::WORD, GC, 0x0501}, {Out::WRITE, 0, 0x3C}},
       {0xFF, 0x3C, 0x00, 0x3C}},
      {"write mode 0, function XOR with the latches, data rotated by 4",
       {0xFF, 0x00, 0xF0, 0x0F},
       {{Out::READ, 0, 0}, {Out::WORD, GC, 0x1C03}, {Out::WRITE, 0, 0x0F}},
       {0x0F, 0xF0, 0x00, 0xFF}},
      {"write mode 1 copies the latches",
       {0x12, 0x34, 0x56, 0x78},
       {{Out::READ, 0, 0}, {Out::WORD, GC, 0x0105}, {Out::WRITE, 1, 0x00}},
       {0x12, 0x34, 0x56, 0x78}},  // at offset 1
  };
  for (const Case& c : cases) {
    VideoCard card(VideoAdapter::ADAPTER_VGA);
    card.setMode(VIDEO_MODE_VGA);
    // Fill the planes one at a time through the map mask.
    for (int p = 0; p < 4; ++p) {
      card.outWord(SEQ, static_cast<std::uint16_t>(((1 << p) << 8) | 2));
      card.writeByte(SEGMENT_EGA, 0, c.before[p]);
    }
    card.outWord(SEQ, 0x0F02);
    const bool atOne = c.steps.back().a == 1;
    run(card, c.steps);
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(card.planeByte(p, atOne ? 1 : 0), c.after[p]) << c.what << ", plane " << p;
  }
}

TEST(VideoCard, ModesTheAdapterHas) {
  struct Case {
    VideoAdapter adapter;
    std::uint8_t mode;
    bool taken;
    int width, height;
  } cases[] = {
      {VideoAdapter::ADAPTER_CGA, VIDEO_MODE_CGA_HIGH, true, 640, 200},
      {VideoAdapter::ADAPTER_CGA, VIDEO_MODE_VGA, false, 0, 0},
      {VideoAdapter::ADAPTER_EGA, VIDEO_MODE_EGA, true, 640, 350},
      {VideoAdapter::ADAPTER_EGA_MONO, VIDEO_MODE_EGA_MONO, true, 640, 350},
      {VideoAdapter::ADAPTER_EGA, VIDEO_MODE_VGA, false, 0, 0},
      {VideoAdapter::ADAPTER_VGA, VIDEO_MODE_VGA, true, 640, 480},
      {VideoAdapter::ADAPTER_VGA_MONO, VIDEO_MODE_VGA, true, 640, 480},
      {VideoAdapter::ADAPTER_HERCULES, VIDEO_MODE_CGA_HIGH, false, 0, 0},
      {VideoAdapter::ADAPTER_MONO, VIDEO_MODE_EGA, false, 0, 0},
  };
  for (const Case& c : cases) {
    VideoCard card(c.adapter);
    card.setMode(c.mode);
    EXPECT_EQ(card.graphicsMode(), c.taken) << int(c.adapter) << " mode " << int(c.mode);
    const VideoPicture pic = card.picture();
    EXPECT_EQ(pic.width, c.width);
    EXPECT_EQ(pic.height, c.height);
  }
}

TEST(VideoCard, PaletteRegistersColourThePicture) {
  VideoCard colour(VideoAdapter::ADAPTER_VGA);
  colour.setMode(VIDEO_MODE_VGA);
  colour.setPaletteRegister(0, 0x01);
  colour.setPaletteRegister(3, 0x3E);
  EXPECT_EQ(colour.picture().palette[0], (Rgb{0x00, 0x00, 0xAA}));  // blue background
  EXPECT_EQ(colour.picture().palette[3], (Rgb{0xFF, 0xFF, 0x55}));  // yellow
  EXPECT_EQ(egaColour(0x3B), (Rgb{0x55, 0xFF, 0xFF}));              // light cyan
  EXPECT_EQ(egaColour(0x3C), (Rgb{0xFF, 0x55, 0x55}));              // light red

  VideoCard grey(VideoAdapter::ADAPTER_VGA_MONO);
  grey.setMode(VIDEO_MODE_VGA);
  grey.setPaletteRegister(3, 0x3E);
  const Rgb g = grey.picture().palette[3];
  EXPECT_EQ(g.r, g.g);
  EXPECT_EQ(g.g, g.b);
  EXPECT_GT(g.r, 0xC0);

  VideoCard ega(VideoAdapter::ADAPTER_EGA_MONO);
  ega.setMode(VIDEO_MODE_EGA_MONO);
  ega.writeByte(SEGMENT_EGA, 0, 0x80);  // all planes at once: index 15, which is 5 in mode 0Fh
  EXPECT_EQ(ega.picture().colour(0, 0), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(ega.picture().colour(1, 0), (Rgb{0, 0, 0}));
  // The BIOS ignores palette calls on a CGA.
  VideoCard cga(VideoAdapter::ADAPTER_CGA);
  cga.setPaletteRegister(1, 0x3F);
  EXPECT_EQ(cga.paletteRegister(1), 0x01);
}

TEST(VideoCard, CgaBanksAndModeListener) {
  VideoCard card(VideoAdapter::ADAPTER_CGA);
  std::vector<bool> changes;
  card.setModeListener([&](bool graphics) { changes.push_back(graphics); });
  card.setMode(VIDEO_MODE_CGA_HIGH);
  card.writeByte(SEGMENT_CGA, 0x2000 + 80, 0x01);  // odd line 3, x 7
  card.writeByte(SEGMENT_CGA, 0, 0x80);
  const VideoPicture pic = card.picture();
  EXPECT_EQ(pic.index(7, 3), 1);
  EXPECT_EQ(pic.index(0, 0), 1);
  EXPECT_EQ(pic.index(0, 1), 0);
  card.setMode(VIDEO_MODE_CGA_HIGH);  // a graphics mode again: memory cleared, no change told
  EXPECT_EQ(card.picture().index(0, 0), 0);
  card.setMode(VIDEO_MODE_TEXT);
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST(VideoCard, HerculesPortsAndFourBanks) {
  static constexpr std::uint8_t GRAPHICS[] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                       0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
  auto program = [](VideoCard& card, std::uint8_t config) {
    card.outByte(PORT_HERCULES_CONFIG, config);
    card.outByte(PORT_HERCULES_MODE, 0x02);
    for (std::uint8_t i = 0; i < 12; ++i) {
      card.outByte(PORT_HERCULES_CRTC_INDEX, i);
      card.outByte(PORT_HERCULES_CRTC_DATA, GRAPHICS[i]);
    }
    card.outByte(PORT_HERCULES_MODE, 0x0A);
  };
  {
    VideoCard card(VideoAdapter::ADAPTER_HERCULES);
    program(card, 0);  // the configuration switch forbids graphics
    EXPECT_FALSE(card.graphicsMode());
  }
  VideoCard card(VideoAdapter::ADAPTER_HERCULES);
  program(card, 3);
  ASSERT_TRUE(card.graphicsMode());
  for (int bank = 0; bank < 4; ++bank)
    card.writeByte(SEGMENT_MONO, static_cast<std::uint16_t>(bank * 0x2000 + 90 + 1),
                   static_cast<std::uint8_t>(0x80 >> bank));
  const VideoPicture pic = card.picture();
  ASSERT_EQ(pic.width, 720);
  ASSERT_EQ(pic.height, 348);
  // Line 4 + bank, column 8 + bank: byte 1 of the second line of each bank.
  for (int bank = 0; bank < 4; ++bank) EXPECT_EQ(pic.index(8 + bank, 4 + bank), 1) << bank;
  int dots = 0;
  for (std::uint8_t v : pic.pixels) dots += v;
  EXPECT_EQ(dots, 4);
  // Page 1 at B800h needs configuration bit 1 and mode bit 7.
  card.writeByte(SEGMENT_CGA, 0, 0x80);
  card.outByte(PORT_HERCULES_MODE, 0x8A);
  EXPECT_EQ(card.picture().index(0, 0), 1);
  card.outByte(PORT_HERCULES_MODE, 0x28);
  EXPECT_FALSE(card.graphicsMode());
}

}  // namespace
}  // namespace tv
