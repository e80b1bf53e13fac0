// The graphics picture for other programs: the sixel frame read back by libsixel's sixel2png
// and the PNG by netpbm's pngtopam must both show the picture; the terminal's kind of
// graphics is found from its environment and the setting.
#include "platform/terminal_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/png_writer.h"
#include "tests/support/temp_directory.h"

namespace tv {
namespace {

// A chart-like picture: a blue background, a frame, a few thin curves in four colours.
VideoPicture chartPicture() {
  // Pixels are palette indices, not colours. The background is index 0 and the drawing uses 1 to
  // 4, so the first five palette entries are the ones that matter.
  VideoPicture pic;
  pic.width = 640;
  pic.height = 480;
  pic.pixels.assign(640u * 480u, 0);
  const std::uint8_t palette[5] = {0x01, 0x3F, 0x3B, 0x3E, 0x3C};
  for (int i = 0; i < 16; ++i) pic.palette[i] = egaColour(i < 5 ? palette[i] : 0);
  auto set = [&](int x, int y, std::uint8_t c) { pic.pixels[static_cast<std::size_t>(y) * 640 + x] = c; };
  for (int x = 0; x < 640; ++x) {
    set(x, 0, 1);
    set(x, 479, 1);
    set(x, 240 + static_cast<int>(100 * std::sin(x / 50.0)), 2);
    set(x, 200 + x / 8, 3);
    // Every other dot, the finest horizontal detail in the picture; scaling or smoothing would
    // blur it.
    if (x % 2) set(x, 100, 4);
  }
  for (int y = 0; y < 480; ++y) {
    set(0, y, 1);
    set(639, y, 1);
  }
  return pic;
}

struct Image {
  int width = 0, height = 0;
  std::string rgb;
  Rgb at(int x, int y) const {
    // Three bytes per pixel, row after row: with a width of 640, pixel (1, 2) starts at (2 * 640 +
    // 1) * 3 = 3843.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return Rgb{static_cast<std::uint8_t>(rgb[i]), static_cast<std::uint8_t>(rgb[i + 1]),
               static_cast<std::uint8_t>(rgb[i + 2])};
  }
};

// The PNG through pngtopam as a binary PPM.
Image decodePng(const TempDirectory& dir, const std::string& png) {
  // Any failure, be it the tool, the header or the amount of data, returns an image of size 0 x 0,
  // so callers must check the width and height before reading pixels.
  const std::string ppm = dir / "decoded.ppm";
  const std::string command = "pngtopam '" + png + "' > '" + ppm + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  Image image;
  in >> magic >> image.width >> image.height >> maxValue;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could swallow
  // pixel bytes that happen to look like spaces.
  in.get();
  image.rgb.assign(std::istreambuf_iterator<char>(in), {});
  if (magic != "P6" || image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3)
    return {};
  return image;
}

// The largest difference in any one channel: (10, 20, 30) and (12, 15, 30) are 5 apart.
int distance(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

TEST(TerminalFrame, SixelFrameDecodesToTheScreenPicture) {
  TempDirectory dir("tv-sixel");
  const VideoPicture pic = chartPicture();
  // Cells of 8 x 20 dots: 80 x 24 cells are the picture's 640 x 480, one dot a pixel.
  const std::string frame = buildTerminalFrame(pic, GraphicsOutput::SIXEL, {80, 24, 8, 20});
  // The frame first moves the cursor to the top left. Those three bytes are not part of the image
  // and are cut off before sixel2png gets it.
  ASSERT_EQ(frame.substr(0, 3), "\x1b[H");
  EXPECT_LT(frame.size(), 150u * 1024u);
  dir.write("frame.six", frame.substr(3));
  const std::string command =
      "sixel2png -i '" + (dir / "frame.six") + "' -o '" + (dir / "frame.png") + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << "sixel2png (Debian package libsixel-bin)";
  const Image image = decodePng(dir, dir / "frame.png");
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  // Sixel colours are percentages and the terminal palette is chafa's: each pixel must be
  // nearest to its own colour of the picture's palette, and close to it.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const Rgb got = image.at(x, y);
      const Rgb want = pic.colour(x, y);
      ASSERT_LE(distance(got, want), 12) << x << "," << y;
      // Closeness alone could hide a swap between similar colours, so the pixel must also be
      // strictly nearer to its own colour than to the other four. Entries equal to that colour are
      // skipped, as they would tie.
      for (int i = 0; i < 5; ++i)
        if (pic.palette[i] != want) {
          ASSERT_LT(distance(got, want), distance(got, pic.palette[i])) << x << "," << y;
        }
    }
}

TEST(TerminalFrame, PngHasTheResolutionAndPaletteOfThePicture) {
  TempDirectory dir("tv-png");
  VideoPicture pic = chartPicture();
  const std::vector<std::uint8_t> png = encodePng(pic);
  ASSERT_FALSE(png.empty());
  dir.write("pic.png", std::string(png.begin(), png.end()));
  const Image image = decodePng(dir, dir / "pic.png");
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  // PNG loses nothing, so the colours must match exactly here, without the tolerance of 12 given
  // to sixel.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(image.at(x, y), pic.colour(x, y)) << x << "," << y;
  // A picture without pixels gives no bytes at all, not a PNG of size zero.
  EXPECT_TRUE(encodePng(VideoPicture{}).empty());
}

TEST(TerminalFrame, SymbolsFillTheCellsRowByRow) {
  const std::string frame = buildTerminalFrame(chartPicture(), GraphicsOutput::SYMBOLS);
  // Rows are placed by cursor addresses, counted from 1, and not by newlines, which would scroll
  // the screen when sent on its last line.
  for (int row = 1; row <= 25; ++row)
    EXPECT_NE(frame.find("\x1b[" + std::to_string(row) + ";1H"), std::string::npos) << row;
  EXPECT_EQ(frame.find("\x1b[26;1H"), std::string::npos);
  EXPECT_EQ(frame.find('\n'), std::string::npos);
  EXPECT_NE(frame.find("\xe2\x96"), std::string::npos) << "block elements U+2580-U+259F";
  EXPECT_TRUE(buildTerminalFrame(VideoPicture{}, GraphicsOutput::SIXEL).empty());
}

TEST(TerminalFrame, KittyFrameIsAKittyImage) {
  const std::string frame = buildTerminalFrame(chartPicture(), GraphicsOutput::KITTY);
  // ESC _ G opens a command of the kitty graphics protocol; the image data itself is not decoded
  // here.
  EXPECT_NE(frame.find("\x1b_G"), std::string::npos);
}

TEST(GraphicsOutputChoice, FromSettingEnvironmentAndDeviceAttributes) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    GraphicsOutput setting;
    // The terminal's reply to a device attributes query, numbers separated by semicolons and
    // closed by "c". The number 4 announces sixel and has to match as a whole, so "62;42c" does
    // not count. Empty stands for no reply.
    std::string attributes;
    GraphicsOutput expected;
  } cases[] = {
      {"kitty by its variables", {{"TERM", "xterm-kitty"}, {"KITTY_WINDOW_ID", "1"}},
       GraphicsOutput::AUTO, "", GraphicsOutput::KITTY},
      {"mlterm has sixel", {{"TERM", "mlterm"}}, GraphicsOutput::AUTO, "", GraphicsOutput::SIXEL},
      {"a plain xterm: symbols", {{"TERM", "xterm-256color"}}, GraphicsOutput::AUTO, "",
       GraphicsOutput::SYMBOLS},
      {"an xterm that answers sixel in its attributes", {{"TERM", "xterm-256color"}},
       GraphicsOutput::AUTO, "64;1;2;4;6;9;15;22c", GraphicsOutput::SIXEL},
      {"attribute 42 is not 4", {{"TERM", "xterm"}}, GraphicsOutput::AUTO, "62;42c",
       GraphicsOutput::SYMBOLS},
      {"inside tmux: symbols", {{"TERM", "mlterm"}, {"TMUX", "/tmp/tmux"}}, GraphicsOutput::AUTO,
       "", GraphicsOutput::SYMBOLS},
      {"the setting wins", {{"TERM", "xterm-kitty"}}, GraphicsOutput::SYMBOLS, "",
       GraphicsOutput::SYMBOLS},
      {"forced sixel on any terminal", {}, GraphicsOutput::SIXEL, "", GraphicsOutput::SIXEL},
  };
  for (const Case& c : cases) {
    // Reads this case's own map, so the terminal the tests are run from has no influence.
    const EnvironmentLookup env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    // The table also fixes the precedence: an explicit setting beats the environment, and tmux
    // beats a terminal name that would otherwise give sixel.
    EXPECT_EQ(chooseGraphicsOutput(c.setting, env, c.attributes), c.expected) << c.what;
  }
  EXPECT_EQ(parseGraphicsOutput("Symbols"), GraphicsOutput::SYMBOLS);
  // An unknown name gives no value instead of AUTO, so the caller can tell a mistake from a
  // choice.
  EXPECT_EQ(parseGraphicsOutput("iterm"), std::nullopt);
}

}  // namespace
}  // namespace tv
