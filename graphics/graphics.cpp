#include "graphics/graphics.h"

namespace tv {

std::optional<GraphicsDevice> screenDevice(VideoAdapter adapter) {
  switch (adapter) {
    case VideoAdapter::ADAPTER_MONO:
    case VideoAdapter::ADAPTER_NONE: return std::nullopt;
    default: return static_cast<GraphicsDevice>(adapter);
  }
}
bool isScreenDevice(GraphicsDevice device) {
  const auto code = static_cast<int>(device);
  return code >= 3 && code <= 8;
}
bool isPrinterDevice(GraphicsDevice device) {
  return device == GraphicsDevice::DEVICE_PRINT_LARGE || device == GraphicsDevice::DEVICE_PRINT_SMALL;
}
DrawingArea drawingArea(GraphicsDevice device) {
  switch (device) {
    case GraphicsDevice::DEVICE_PRINT_LARGE: return {640, 450};
    case GraphicsDevice::DEVICE_PRINT_SMALL: return {450, 360};
    case GraphicsDevice::ADAPTER_CGA: return {640, 200};
    case GraphicsDevice::ADAPTER_EGA_MONO:
    case GraphicsDevice::ADAPTER_EGA: return {640, 350};
    case GraphicsDevice::ADAPTER_VGA_MONO:
    case GraphicsDevice::ADAPTER_VGA: return {640, 480};
    case GraphicsDevice::ADAPTER_HERCULES: return {720, 348};
    case GraphicsDevice::DEVICE_PCX: return {640, 311};
  }
  return {};
}

Graphics::~Graphics() = default;
void Graphics::initGraphics(VideoAdapter, const BuiltInSettings&) {}
void Graphics::selectScreen() {}
ErrorCode Graphics::openGraphics() { return OK; }
void Graphics::closeGraphics(TextPrinter*, PrintDialogs*) {}
void Graphics::printBitmap(TextPrinter&, PrintDialogs&) {}
ErrorCode Graphics::exportPcx(DosFileSystem&, Cp437View) { return OK; }
void Graphics::plot(int, int) {}
void Graphics::drawLine(int, int, int, int) {}
void Graphics::drawRectangle(int, int, int, int) {}
void Graphics::drawText(int, int, Cp437View) {}
std::optional<BandBitmap> Graphics::takeBandBitmap() { return std::nullopt; }

}  // namespace tv
