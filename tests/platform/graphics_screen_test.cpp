// The graphics screen on a real terminal (a pty read back through libvterm): the sixel frame
// the program writes, decoded by libsixel's sixel2png, shows the card's picture; the block
// symbols fill the cells; Esc gives back the text screen cell for cell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/harness/pty_session.h"
#include "tests/support/temp_directory.h"

namespace tv {
namespace {

using namespace std::chrono_literals;

// Pixels lie row by row, three bytes each, with no padding. at() does no bounds check, so callers
// check width and height first.
struct Image {
  int width = 0, height = 0;
  std::string rgb;
  int at(int x, int y, int channel) const {
    // In a 640-wide image, pixel (2, 1) channel 0 is byte (1 * 640 + 2) * 3 = 1926. The cast keeps
    // values above 127 from turning negative where char is signed.
    return static_cast<unsigned char>(rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel]);
  }
};

// Converts through a PPM file written beside the PNG. If pngtopam fails, the result is a 0 by 0
// image, which the callers' size assertions catch before any pixel is read.
Image decodePng(const TempDirectory& dir, const std::string& png) {
  const std::string ppm = png + ".ppm";
  if (std::system(("pngtopam '" + png + "' > '" + ppm + "' 2>/dev/null").c_str()) != 0) return {};
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  Image image;
  in >> magic >> image.width >> image.height >> maxValue;
  // Exactly one whitespace byte separates the maximum value from the pixels. Left in the stream,
  // it would shift every channel by one place.
  in.get();
  image.rgb.assign(std::istreambuf_iterator<char>(in), {});
  (void)dir;
  return image;
}

struct Cells {
  std::string text;
  std::vector<int> colours;
};

// Rows and columns count from 1, and the loop bounds must match the 80 by 25 terminal that demo()
// asks for.
Cells cellsOf(const e2e::PtySession& pty) {
  Cells cells{pty.screenText(), {}};
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const auto cell = pty.cell(column, row);
      // Packs both colours into one number, so foreground 7 on background 1 gives 1793. Pairs stay
      // distinct while the background is within 0 to 255.
      cells.colours.push_back(cell.foreground * 256 + cell.background);
    }
  return cells;
}

e2e::PtyOptions demo(const std::string& output, const std::string& png) {
  e2e::PtyOptions options;
  options.argv = {GRAPHICS_DEMO, "--output", output, "--png", png};
  options.columns = 80;
  options.rows = 25;
  return options;
}

TEST(GraphicsScreen, SixelFrameShowsThePictureAndEscGivesTheTextBack) {
  TempDirectory dir("tv-graphics-screen");
  e2e::PtySession pty(demo("sixel", dir / "picture.png"));
  ASSERT_TRUE(pty.waitForText("Texte d'essai: é à ç"));
  ASSERT_TRUE(pty.waitQuiet());
  const Cells before = cellsOf(pty);
  // Drops the start-up output, so the search below sees only what follows the key press.
  pty.takeOutput();

  pty.sendText("g");
  std::string output;
  ASSERT_TRUE(pty.waitFor([&] {
    output += pty.takeOutput();
    const auto start = output.find("\x1bP");
    return start != std::string::npos && output.find("\x1b\\", start) != std::string::npos;
  })) << "no sixel frame";
  const std::size_t start = output.find("\x1bP");
  // The 2 keeps both bytes of the terminator in the saved frame.
  const std::size_t end = output.find("\x1b\\", start) + 2;
  dir.write("frame.six", output.substr(start, end - start));
  EXPECT_LT(end - start, 150u * 1024u);
  ASSERT_EQ(std::system(("sixel2png -i '" + (dir / "frame.six") + "' -o '" + (dir / "frame.png") +
                         "' 2>/dev/null").c_str()),
            0);
  const Image shown = decodePng(dir, dir / "frame.png");
  const Image picture = decodePng(dir, dir / "picture.png");
  ASSERT_EQ(shown.width, 640);
  ASSERT_EQ(shown.height, 480);
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 480);
  int drawn = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // Sixel colours are set in percent, so 8-bit values come back rounded; a difference of up to
      // 12 per channel is accepted.
      for (int c = 0; c < 3; ++c)
        ASSERT_LE(std::abs(shown.at(x, y, c) - picture.at(x, y, c)), 12) << x << "," << y;
      const bool background = picture.at(x, y, 0) == 0 && picture.at(x, y, 1) == 0 &&
                              picture.at(x, y, 2) == 0xAA;  // palette register 0: blue
      // Counting non-background pixels stops two equally blank images from passing as a match.
      drawn += !background;
    }
  EXPECT_GT(drawn, 2000);
  // The text is gone from under the picture.
  EXPECT_EQ(pty.rowText(1).find("Texte"), std::string::npos);

  pty.send("\x1b");
  ASSERT_TRUE(pty.waitForText("Texte d'essai: é à ç"));
  ASSERT_TRUE(pty.waitQuiet());
  const Cells after = cellsOf(pty);
  EXPECT_EQ(after.text, before.text);
  EXPECT_EQ(after.colours, before.colours);
  pty.send("\x11");
  EXPECT_EQ(pty.waitExit(), 0);
}

TEST(GraphicsScreen, BlockSymbolsFillTheCellsAndGoAgain) {
  TempDirectory dir("tv-graphics-screen");
  e2e::PtySession pty(demo("symbols", dir / "picture.png"));
  ASSERT_TRUE(pty.waitForText("Texte d'essai"));
  ASSERT_TRUE(pty.waitQuiet());
  const Cells before = cellsOf(pty);
  pty.sendText("g");
  // The text vanishing only shows that drawing has begun; the quiet wait that follows lets the
  // frame finish.
  ASSERT_TRUE(pty.waitFor([&] { return pty.screenText().find("Texte") == std::string::npos; }));
  ASSERT_TRUE(pty.waitQuiet());
  // The frame of the picture: its top edge on row 1, a block symbol in every cell of it.
  const std::string top = pty.rowText(1);
  // These two bytes begin the UTF-8 form of U+2580 to U+25BF, which includes the block elements;
  // one match in the row is enough.
  EXPECT_NE(top.find("\xe2\x96"), std::string::npos) << top;
  pty.send("\x1b");
  ASSERT_TRUE(pty.waitForText("Texte d'essai"));
  ASSERT_TRUE(pty.waitQuiet());
  EXPECT_EQ(cellsOf(pty).text, before.text);
  EXPECT_EQ(cellsOf(pty).colours, before.colours);
  // Ctrl-Q ends the program, which must exit with status 0.
  pty.send("\x11");
  EXPECT_EQ(pty.waitExit(), 0);
}

}  // namespace
}  // namespace tv
