#include "platform/terminal.h"

namespace tv {
void Terminal::attachVideo(VideoCard&, GraphicsOutput) {}
}  // namespace tv
