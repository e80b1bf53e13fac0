#pragma once
// The video card's graphics mode as a source of the terminal display: the picture, built
// into a frame (terminal_frame.h) again whenever the card changed, covering the 80 x 25
// cells. The text screen stays untouched underneath and is repainted whole when the display
// shows it again.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/terminal_display.h"
#include "platform/terminal_frame.h"
#include "platform/video.h"

namespace tv {

class GraphicsFrameSource final : public DisplaySource {
 public:
  using Writer = std::function<void(std::string_view)>;
  using GeometryProbe = std::function<FrameGeometry()>;
  GraphicsFrameSource(const VideoCard& video, GraphicsOutput output, Writer write,
                      GeometryProbe geometry)
      : video_(video), output_(output), write_(std::move(write)), geometry_(std::move(geometry)) {}

  void present(bool everything) override;
  GraphicsOutput output() const { return output_; }

 private:
  const VideoCard& video_;
  GraphicsOutput output_;
  Writer write_;
  GeometryProbe geometry_;
  std::uint64_t shownGeneration_ = 0;
  bool shownOnce_ = false;
};

// The terminal's cell size in pixels (TIOCGWINSZ), 8 x 16 when it does not say.
FrameGeometry terminalFrameGeometry();

}  // namespace tv
