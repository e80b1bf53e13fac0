#include "platform/graphics_source.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal.h"

#include <algorithm>

namespace tv {

void GraphicsFrameSource::present(bool everything) {
  if (!everything && shownOnce_ && video_.generation() == shownGeneration_) return;
  shownGeneration_ = video_.generation();
  shownOnce_ = true;
  std::string bytes = "\x1b[0m\x1b[2J";  // no text of the screen left beside the picture
  bytes += buildTerminalFrame(video_.picture(), output_, geometry_());
  write_(bytes);
}

FrameGeometry terminalFrameGeometry() {
  FrameGeometry geometry;
  geometry.cellWidth = 8;
  geometry.cellHeight = 16;
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      size.ws_xpixel > 0 && size.ws_ypixel > 0) {
    geometry.cellWidth = std::max(1, size.ws_xpixel / size.ws_col);
    geometry.cellHeight = std::max(1, size.ws_ypixel / size.ws_row);
  }
  return geometry;
}

void Terminal::attachVideo(VideoCard& video, GraphicsOutput output,
                           std::function<FrameGeometry()> geometry) {
  const GraphicsOutput chosen = chooseGraphicsOutput(output, processEnvironment);
  if (!geometry) geometry = terminalFrameGeometry;
  graphicsSource_ = std::make_unique<GraphicsFrameSource>(
      video, chosen, [this](std::string_view bytes) { writeRaw(bytes); }, std::move(geometry));
  video_ = &video;
  video.setModeListener([this](bool graphics) {
    if (graphics) {
      display_.show(*graphicsSource_);
      return;
    }
    // A kitty image stays on the terminal until it is deleted; sixels go with the cleared
    // screen of the text's repaint.
    if (graphicsSource_->output() == GraphicsOutput::KITTY) writeRaw("\x1b_Ga=d\x1b\\");
    display_.show(textSource_);
  });
}

}  // namespace tv
