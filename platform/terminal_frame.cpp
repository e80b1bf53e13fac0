#include "platform/terminal_frame.h"

namespace tv {
std::optional<GraphicsOutput> parseGraphicsOutput(std::string_view) { return std::nullopt; }
GraphicsOutput detectGraphicsOutput(const EnvironmentLookup&, std::string_view) {
  return GraphicsOutput::SYMBOLS;
}
GraphicsOutput chooseGraphicsOutput(GraphicsOutput setting, const EnvironmentLookup& environment,
                                    std::string_view deviceAttributes) {
  return setting == GraphicsOutput::AUTO ? detectGraphicsOutput(environment, deviceAttributes)
                                         : setting;
}
std::string buildTerminalFrame(const VideoPicture&, GraphicsOutput, const FrameGeometry&) {
  return {};
}
}  // namespace tv
