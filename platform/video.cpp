#include "platform/video.h"

namespace tv {

bool isHercules(const VideoHardware& hardware) {
  if (!hardware.readMonoStatusPort) return false;
  const std::uint8_t first = hardware.readMonoStatusPort() & 0x80;
  int changes = 0;
  for (int i = 0; i < 32768; ++i) {
    if ((hardware.readMonoStatusPort() & 0x80) != first && ++changes == 10) return true;
  }
  return false;
}

VideoAdapter detectAdapter(const VideoHardware& hardware) {
  if (hardware.displayCombinationAnswers) {
    switch (hardware.activeDisplayCode) {
      case 0x00:
      case 0x01: return VideoAdapter::ADAPTER_NONE;
      case 0x04: return VideoAdapter::ADAPTER_EGA;
      case 0x05: return VideoAdapter::ADAPTER_EGA_MONO;
      case 0x07:
      case 0x0B: return VideoAdapter::ADAPTER_VGA_MONO;
      case 0x08:
      case 0x0A:
      case 0x0C: return VideoAdapter::ADAPTER_VGA;
      default: return VideoAdapter::ADAPTER_CGA;
    }
  }
  if (hardware.egaInformationAnswers)
    return hardware.egaInformationBH == 0 ? VideoAdapter::ADAPTER_EGA
                                          : VideoAdapter::ADAPTER_EGA_MONO;
  switch (hardware.equipmentVideoBits & 0x03) {
    case 1:
    case 2: return VideoAdapter::ADAPTER_CGA;
    case 3: return isHercules(hardware) ? VideoAdapter::ADAPTER_HERCULES
                                        : VideoAdapter::ADAPTER_MONO;
    default: return VideoAdapter::ADAPTER_NONE;
  }
}

VideoAdapter chooseAdapter(std::uint8_t adapterSetting,
                           const std::optional<Cp437String>& videoVariable,
                           const VideoHardware& hardware) {
  VideoAdapter adapter;
  switch (adapterSetting) {
    case 1: adapter = VideoAdapter::ADAPTER_CGA; break;
    case 2: adapter = VideoAdapter::ADAPTER_EGA; break;
    case 3: adapter = VideoAdapter::ADAPTER_HERCULES; break;
    case 4: adapter = VideoAdapter::ADAPTER_VGA; break;
    default: adapter = detectAdapter(hardware); break;
  }
  if (videoVariable) {
    // Compared whole: "vga" counts, "VGA " does not.
    const Cp437String value = cp437Upper(*videoVariable);
    if (value == "EGA") adapter = VideoAdapter::ADAPTER_EGA;
    else if (value == "VGA") adapter = VideoAdapter::ADAPTER_VGA;
    else if (value == "CGA") adapter = VideoAdapter::ADAPTER_CGA;
    else if (value == "HERC") adapter = VideoAdapter::ADAPTER_HERCULES;
    else if (value == "MONO") adapter = VideoAdapter::ADAPTER_MONO;
  }
  return adapter;
}

}  // namespace tv

namespace tv {

VideoCard::VideoCard(VideoAdapter adapter) : adapter_(adapter) {}
void VideoCard::setMode(std::uint8_t mode) { mode_ = mode; }
void VideoCard::setPaletteRegister(std::uint8_t reg, std::uint8_t value) {
  attributePalette_[reg & 0x0F] = value;
}
void VideoCard::outByte(std::uint16_t, std::uint8_t) {}
void VideoCard::outWord(std::uint16_t port, std::uint16_t value) {
  outByte(port, static_cast<std::uint8_t>(value));
  outByte(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}
std::uint8_t VideoCard::readByte(std::uint16_t, std::uint16_t) { return 0; }
void VideoCard::writeByte(std::uint16_t, std::uint16_t, std::uint8_t) {}
bool VideoCard::graphicsMode() const { return false; }
VideoPicture VideoCard::picture() const { return {}; }
std::uint8_t VideoCard::planeByte(int, std::uint16_t) const { return 0; }
Rgb egaColour(std::uint8_t value) {
  auto level = [&](int hi, int lo) {
    return static_cast<std::uint8_t>(((value >> hi) & 1) * 0xAA + ((value >> lo) & 1) * 0x55);
  };
  return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

}  // namespace tv
