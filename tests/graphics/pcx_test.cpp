// The PCX file of the chart picture: byte for byte where the format leaves no choice, and read
// back by netpbm's pcxtoppm, which must see the very dots that were drawn.
#include "graphics/pcx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "messages/error_codes.h"
#include "platform/dos_files.h"
#include "tests/support/temp_directory.h"

namespace tv {
namespace {

using namespace literals;

using Bytes = std::vector<std::uint8_t>;

TEST(PcxLine, RunLengthRules) {
  struct Case {
    const char* what;
    Bytes line;
    Bytes encoded;
  } cases[] = {
      {"a single byte below C0h is itself", {0x3F}, {0x3F}},
      {"a single byte of C0h or more is escaped", {0xC5}, {0xC1, 0xC5}},
      {"two equal bytes are a run", {0x00, 0x00, 0x12}, {0xC2, 0x00, 0x12}},
      {"runs stop at 63", Bytes(64, 0xAA), {0xFF, 0xAA, 0xAA}},
      {"126 equal bytes are two full runs", Bytes(126, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF}},
      {"alternating bytes", {0x01, 0xC0, 0x01}, {0x01, 0xC1, 0xC0, 0x01}},
  };
  for (const Case& c : cases) {
    Bytes out;
    encodePcxLine(c.line, out);
    EXPECT_EQ(out, c.encoded) << c.what;
  }
}

TEST(PcxFile, BlankChartIsHeaderAnd340LinesOfFourBytes) {
  const BandBitmap blank;
  const Bytes file = pcxFile(blank);
  ASSERT_EQ(file.size(), PCX_HEADER_BYTES + 340u * 4u);
  const Bytes header(file.begin(), file.begin() + 128);
  Bytes expected(128, 0);
  for (auto [at, v] : std::initializer_list<std::pair<int, int>>{
           {0, 10}, {1, 3}, {2, 1}, {3, 1}, {8, 0x7F}, {9, 2}, {10, 0x53}, {11, 1},
           {12, 75}, {14, 75}, {65, 1}, {66, 80}})
    expected[at] = static_cast<std::uint8_t>(v);
  EXPECT_EQ(header, expected);
  for (std::size_t i = 128; i < file.size(); i += 4)
    ASSERT_EQ(Bytes(file.begin() + i, file.begin() + i + 4), (Bytes{0xFF, 0xFF, 0xD1, 0xFF})) << i;
}

TEST(PcxFile, LineBytesComeFromTheBandsReversedAndInverted) {
  BandBitmap bitmap;
  bitmap.bytes[80 * BAND_COLUMNS + 20] = 0x01;  // band 80, column 20: bit 0
  bitmap.bytes[0 * BAND_COLUMNS + 20] = 0xF0;   // band 0 is byte 80, past the line
  const auto line = pcxLineBytes(bitmap, 20);
  EXPECT_EQ(line[0], 0x7F);  // reversed: bit 7, inverted: a black dot at pixel 0
  EXPECT_EQ(line[80], 0xF0);
  EXPECT_EQ(line[1], 0xFF);
}

struct Ppm {
  int width = 0, height = 0;
  std::string pixels;  // RGB
  bool black(int x, int y) const {
    return pixels[static_cast<std::size_t>(y * width + x) * 3] == 0;
  }
};

Ppm readPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  Ppm ppm;
  in >> magic >> ppm.width >> ppm.height >> maxValue;
  in.get();
  ppm.pixels.assign(std::istreambuf_iterator<char>(in), {});
  if (magic != "P6" || maxValue != 255) ppm.width = ppm.height = 0;
  return ppm;
}

TEST(PcxFile, PcxtoppmSeesTheDotsThatWereDrawn) {
  ASSERT_TRUE(std::filesystem::exists(PCXTOPPM)) << "pcxtoppm (Debian package netpbm) not found";
  TempDirectory dir("tv-pcx");
  DosFileSystem files;
  files.mapDrive('C', dir.path());
  Memory memory;
  VideoCard video;
  Graphics graphics(video, memory);
  graphics.initGraphics(VideoAdapter::ADAPTER_VGA, builtInSettings());
  graphics.setDevice(GraphicsDevice::DEVICE_PCX);
  ASSERT_EQ(graphics.openGraphics(), OK);
  graphics.state().lineWidth = 1;
  graphics.drawRectangle(0, 0, graphics.maxX(), graphics.maxY());
  graphics.state().lineWidth = 3;
  graphics.drawLine(10, 300, 630, 20);
  graphics.state().textScale = 2;
  graphics.drawText(40, 40, "Cours 123,45"_cp);
  graphics.closeGraphics();  // the PCX bitmap stays for the export
  ASSERT_NE(graphics.bandBitmap(), nullptr);
  const BandBitmap drawn = *graphics.bandBitmap();

  ASSERT_EQ(graphics.exportPcx(files, "C:\\CHART.PCX"_cp), OK);
  EXPECT_EQ(graphics.bandBitmap(), nullptr);
  const std::string ppmPath = dir / "chart.ppm";
  const std::string command =
      std::string(PCXTOPPM) + " '" + (dir / "CHART.PCX") + "' > '" + ppmPath + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Ppm ppm = readPpm(ppmPath);
  ASSERT_EQ(ppm.width, 640);
  ASSERT_EQ(ppm.height, 340);
  int black = 0;
  for (int r = 0; r < 340; ++r)
    for (int x = 0; x < 640; ++x) {
      const bool dot = r >= 15 && r <= 325 && drawn.dot(r, 647 - x);
      ASSERT_EQ(ppm.black(x, r), dot) << x << "," << r;
      black += dot;
    }
  EXPECT_GT(black, 2000);
}

TEST(PcxFile, AFileErrorIsReturnedAndTheBitmapFreed) {
  TempDirectory dir("tv-pcx");
  DosFileSystem files;
  files.mapDrive('C', dir.path());
  Memory memory;
  VideoCard video;
  Graphics graphics(video, memory);
  graphics.initGraphics(VideoAdapter::ADAPTER_VGA, builtInSettings());
  graphics.setDevice(GraphicsDevice::DEVICE_PCX);
  ASSERT_EQ(graphics.openGraphics(), OK);
  files.injectFault(FileOp::WRITE, 3, DOS_DISK_FULL);
  EXPECT_EQ(graphics.exportPcx(files, "C:\\CHART.PCX"_cp), DOS_DISK_FULL);
  EXPECT_EQ(graphics.bandBitmap(), nullptr);
  EXPECT_EQ(memory.maxAvail(), Memory::PLENTY);
}

}  // namespace
}  // namespace tv
