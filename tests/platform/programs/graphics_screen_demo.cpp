// The graphics screen on the real terminal, for its pty test: a text screen with colours;
// "g" opens the VGA graphics screen and draws a small chart (its picture also written as PNG
// to the path after --png), Esc closes it, Ctrl-Q ends. --output sixel|kitty|symbols|auto.
// Frames are built for cells of 8 x 20 dots, so that a sixel frame is the picture's 640 x 480.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "graphics/graphics.h"
#include "platform/png_writer.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  using namespace tv::literals;
  tv::GraphicsOutput output = tv::GraphicsOutput::AUTO;
  std::string pngPath;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--output") == 0)
      output = tv::parseGraphicsOutput(argv[i + 1]).value_or(tv::GraphicsOutput::AUTO);
    if (std::strcmp(argv[i], "--png") == 0) pngPath = argv[i + 1];
  }
  tv::TextScreen screen;
  std::string error;
  auto terminal = tv::Terminal::open(screen, tv::TerminalOptions{}, error);
  if (!terminal) {
    std::fprintf(stderr, "graphics_screen_demo: %s\n", error.c_str());
    return 2;
  }
  screen.setCursorShape(tv::CursorShape::HIDDEN);
  const tv::Cp437String line = "Texte d'essai: é à ç"_cp;
  for (int row = 1; row <= 25; ++row)
    for (std::size_t i = 0; i < line.size(); ++i)
      screen.put(1 + static_cast<int>(i) + row, row, tv::byteAt(line, i),
                 static_cast<std::uint8_t>(0x10 | (row % 15 + 1)));

  tv::VideoCard video(tv::VideoAdapter::ADAPTER_VGA);
  tv::Memory memory;
  tv::Graphics graphics(video, memory);
  graphics.initGraphics(tv::VideoAdapter::ADAPTER_VGA, tv::builtInSettings());
  terminal->attachVideo(video, output, [] { return tv::FrameGeometry{80, 24, 8, 20}; });

  for (;;) {
    const std::uint8_t key = terminal->getKey();
    if (key == 17) return 0;
    if (key == 'g') {
      graphics.openGraphics();
      graphics.state().lineWidth = 1;
      graphics.drawRectangle(0, 0, graphics.maxX(), graphics.maxY());
      for (int c = 0; c < 3; ++c) {
        graphics.state().drawColour = static_cast<std::uint8_t>(2 + c);
        graphics.state().lineWidth = static_cast<std::int16_t>(3 - c);
        graphics.drawLine(10, 400 - 100 * c, 630, 50 + 60 * c);
      }
      graphics.state().drawColour = 1;
      graphics.state().textScale = 2;
      graphics.drawText(20, 20, "COURS"_cp);
      if (!pngPath.empty()) {
        const auto png = tv::encodePng(video.picture());
        std::ofstream(pngPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
      }
    }
    if (key == 27) graphics.closeGraphics();
  }
}
