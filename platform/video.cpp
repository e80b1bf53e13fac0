#include "platform/video.h"

#include <algorithm>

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

// The adapter's memory and registers, as much as the drawing code reaches:
//   CGA mode 6      B800h, two banks of 8 KB: even lines, then odd lines at +2000h
//   Hercules        B000h, four banks of 8 KB interleaved by line (line and 3), 90 bytes a
//                   line; the CRT controller's values give the size shown (720 x 348)
//   EGA/VGA planar  A000h, four planes of 80 bytes a line; a read loads the latches, a write
//                   goes through the graphics controller (write modes 0-2, set/reset, data
//                   rotate and function, bit mask) and the sequencer's map mask
namespace tv {

namespace {

constexpr std::size_t PLANE_BYTES = 0x10000;
constexpr std::size_t MONO_BYTES = 0x10000;
constexpr std::size_t CGA_BYTES = 0x4000;

// The BIOS's palette registers after modes 10h and 12h, and after 0Fh (which has only planes 0
// and 2: video and intensity).
constexpr std::array<std::uint8_t, 16> COLOUR_PALETTE = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                         0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                         0x3C, 0x3D, 0x3E, 0x3F};
constexpr std::array<std::uint8_t, 16> MONO_PALETTE = {0x00, 0x08, 0x00, 0x00, 0x18, 0x18,
                                                       0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
                                                       0x00, 0x18, 0x00, 0x00};

bool supportsMode(VideoAdapter adapter, std::uint8_t mode) {
  if (mode == VIDEO_MODE_TEXT) return true;
  switch (adapter) {
    case VideoAdapter::ADAPTER_CGA: return mode == VIDEO_MODE_CGA_HIGH;
    case VideoAdapter::ADAPTER_EGA:
    case VideoAdapter::ADAPTER_EGA_MONO:
      return mode == VIDEO_MODE_EGA_MONO || mode == VIDEO_MODE_EGA;
    case VideoAdapter::ADAPTER_VGA:
    case VideoAdapter::ADAPTER_VGA_MONO:
      return mode == VIDEO_MODE_CGA_HIGH || mode == VIDEO_MODE_EGA_MONO ||
             mode == VIDEO_MODE_EGA || mode == VIDEO_MODE_VGA;
    default: return false;
  }
}

bool isPlanarMode(std::uint8_t mode) {
  return mode == VIDEO_MODE_EGA_MONO || mode == VIDEO_MODE_EGA || mode == VIDEO_MODE_VGA;
}

std::uint8_t rotateRight(std::uint8_t v, int n) {
  n &= 7;
  return n == 0 ? v : static_cast<std::uint8_t>((v >> n) | (v << (8 - n)));
}

Rgb grey(Rgb c) {
  // The VGA BIOS's grey-scale summing for monochrome displays.
  const int g = (30 * c.r + 59 * c.g + 11 * c.b + 50) / 100;
  const auto v = static_cast<std::uint8_t>(g);
  return Rgb{v, v, v};
}

// Mode 0Fh on a monochrome display: bit 3 is video, bit 4 intensity.
Rgb monoColour(std::uint8_t value) {
  const int level = ((value & 0x08) ? 0xAA : 0) + ((value & 0x10) ? 0x55 : 0);
  const auto v = static_cast<std::uint8_t>(level);
  return Rgb{v, v, v};
}

}  // namespace

Rgb egaColour(std::uint8_t value) {
  auto level = [&](int hi, int lo) {
    return static_cast<std::uint8_t>(((value >> hi) & 1) * 0xAA + ((value >> lo) & 1) * 0x55);
  };
  return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

VideoCard::VideoCard(VideoAdapter adapter)
    : adapter_(adapter),
      attributePalette_(COLOUR_PALETTE),
      planes_(4 * PLANE_BYTES, 0),
      mono_(MONO_BYTES, 0),
      cga_(CGA_BYTES, 0) {
  gc_[8] = 0xFF;
  gc_[7] = 0x0F;
  seq_[2] = 0x0F;
}

void VideoCard::install(VideoAdapter adapter) {
  const bool was = graphicsMode();
  auto listener = std::move(listener_);
  *this = VideoCard(adapter);
  listener_ = std::move(listener);
  modeChanged(was);
}

bool VideoCard::herculesGraphics() const {
  return adapter_ == VideoAdapter::ADAPTER_HERCULES && (herculesConfig_ & 0x01) &&
         (herculesMode_ & 0x02) && (herculesMode_ & 0x08);
}

bool VideoCard::graphicsMode() const {
  if (adapter_ == VideoAdapter::ADAPTER_HERCULES) return herculesGraphics();
  return mode_ != VIDEO_MODE_TEXT;
}

void VideoCard::modeChanged(bool wasGraphics) {
  ++generation_;
  const bool now = graphicsMode();
  if (now != wasGraphics && listener_) listener_(now);
}

void VideoCard::setMode(std::uint8_t mode) {
  mode &= 0x7F;  // bit 7 asks the BIOS to keep the memory; the program never sets it
  if (!supportsMode(adapter_, mode)) return;
  const bool was = graphicsMode();
  mode_ = mode;
  if (mode == VIDEO_MODE_CGA_HIGH) std::fill(cga_.begin(), cga_.end(), 0);
  if (isPlanarMode(mode)) std::fill(planes_.begin(), planes_.end(), 0);
  gc_ = {};
  gc_[8] = 0xFF;
  gc_[7] = 0x0F;
  seq_[2] = 0x0F;
  latches_ = {};
  attributePalette_ = mode == VIDEO_MODE_EGA_MONO ? MONO_PALETTE : COLOUR_PALETTE;
  modeChanged(was);
}

void VideoCard::setPaletteRegister(std::uint8_t reg, std::uint8_t value) {
  if (adapter_ == VideoAdapter::ADAPTER_CGA || adapter_ == VideoAdapter::ADAPTER_HERCULES ||
      adapter_ == VideoAdapter::ADAPTER_MONO || adapter_ == VideoAdapter::ADAPTER_NONE)
    return;
  if (reg > 15) return;
  attributePalette_[reg] = value & 0x3F;
  ++generation_;
}

void VideoCard::outByte(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case PORT_GRAPHICS_CONTROLLER: gcIndex_ = value & 0x0F; break;
    case PORT_GRAPHICS_CONTROLLER + 1: gc_[gcIndex_] = value; break;
    case PORT_SEQUENCER: seqIndex_ = value & 0x07; break;
    case PORT_SEQUENCER + 1: seq_[seqIndex_] = value; break;
    case PORT_HERCULES_CRTC_INDEX:
      if (adapter_ == VideoAdapter::ADAPTER_HERCULES) crtcIndex_ = value & 0x1F;
      break;
    case PORT_HERCULES_CRTC_DATA:
      if (adapter_ == VideoAdapter::ADAPTER_HERCULES && crtcIndex_ < crtc_.size()) {
        crtc_[crtcIndex_] = value;
        ++generation_;
      }
      break;
    case PORT_HERCULES_MODE:
      if (adapter_ == VideoAdapter::ADAPTER_HERCULES) {
        const bool was = graphicsMode();
        // Graphics and page 1 only as far as the configuration switch allows them.
        std::uint8_t v = value;
        if (!(herculesConfig_ & 0x01)) v &= static_cast<std::uint8_t>(~0x02);
        if (!(herculesConfig_ & 0x02)) v &= static_cast<std::uint8_t>(~0x80);
        herculesMode_ = v;
        modeChanged(was);
      }
      break;
    case PORT_HERCULES_CONFIG:
      if (adapter_ == VideoAdapter::ADAPTER_HERCULES) herculesConfig_ = value & 0x03;
      break;
    default: break;
  }
}

void VideoCard::outWord(std::uint16_t port, std::uint16_t value) {
  outByte(port, static_cast<std::uint8_t>(value));
  outByte(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t VideoCard::readByte(std::uint16_t segment, std::uint16_t offset) {
  if (segment == SEGMENT_EGA && isPlanarMode(mode_)) {
    for (int p = 0; p < 4; ++p) latches_[p] = planes_[p * PLANE_BYTES + offset];
    return latches_[gc_[4] & 0x03];
  }
  if (segment == SEGMENT_CGA && adapter_ != VideoAdapter::ADAPTER_HERCULES)
    return cga_[offset & (CGA_BYTES - 1)];
  if (adapter_ == VideoAdapter::ADAPTER_HERCULES) {
    if (segment == SEGMENT_MONO && offset < 0x8000) return mono_[offset];
    if (segment == SEGMENT_CGA && (herculesConfig_ & 0x02) && offset < 0x8000)
      return mono_[0x8000 + offset];
  }
  return 0xFF;  // no memory there: the bus floats
}

void VideoCard::writeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  if (segment == SEGMENT_EGA && isPlanarMode(mode_)) {
    const int writeMode = gc_[5] & 0x03;
    const std::uint8_t mask = gc_[8];
    const int function = (gc_[3] >> 3) & 0x03;
    const std::uint8_t rotated = rotateRight(value, gc_[3] & 0x07);
    for (int p = 0; p < 4; ++p) {
      if (!((seq_[2] >> p) & 1)) continue;
      const std::uint8_t latch = latches_[p];
      std::uint8_t data;
      if (writeMode == 1) {
        planes_[p * PLANE_BYTES + offset] = latch;
        continue;
      } else if (writeMode == 2) {
        data = ((value >> p) & 1) ? 0xFF : 0x00;
      } else {
        data = ((gc_[1] >> p) & 1) ? (((gc_[0] >> p) & 1) ? 0xFF : 0x00) : rotated;
      }
      switch (function) {
        case 1: data &= latch; break;
        case 2: data |= latch; break;
        case 3: data ^= latch; break;
        default: break;
      }
      planes_[p * PLANE_BYTES + offset] =
          static_cast<std::uint8_t>((data & mask) | (latch & ~mask));
    }
    ++generation_;
    return;
  }
  if (adapter_ == VideoAdapter::ADAPTER_HERCULES) {
    if (segment == SEGMENT_MONO && offset < 0x8000) mono_[offset] = value;
    else if (segment == SEGMENT_CGA && (herculesConfig_ & 0x02) && offset < 0x8000)
      mono_[0x8000 + offset] = value;
    else return;
    ++generation_;
    return;
  }
  if (segment == SEGMENT_CGA) {
    cga_[offset & (CGA_BYTES - 1)] = value;
    ++generation_;
  }
}

std::uint8_t VideoCard::planeByte(int plane, std::uint16_t offset) const {
  if (plane >= 0 && plane < 4) return planes_[plane * PLANE_BYTES + offset];
  if (adapter_ == VideoAdapter::ADAPTER_HERCULES) return mono_[offset];
  return cga_[offset & (CGA_BYTES - 1)];
}

VideoPicture VideoCard::picture() const {
  VideoPicture pic;
  if (!graphicsMode()) return pic;
  const bool monoDisplay =
      adapter_ == VideoAdapter::ADAPTER_EGA_MONO || adapter_ == VideoAdapter::ADAPTER_VGA_MONO;
  if (adapter_ == VideoAdapter::ADAPTER_HERCULES) {
    const int bytesPerLine = crtc_[1] * 2;
    const int scanLines = (crtc_[9] & 0x1F) + 1;
    pic.width = bytesPerLine * 8;
    pic.height = crtc_[6] * scanLines;
    if (pic.width <= 0 || pic.height <= 0 || scanLines > 4 ||
        static_cast<long>(bytesPerLine) * crtc_[6] > 0x2000) {
      pic.width = pic.height = 0;
      return pic;
    }
    const std::size_t base = (herculesMode_ & 0x80) ? 0x8000 : 0;
    pic.pixels.assign(static_cast<std::size_t>(pic.width) * pic.height, 0);
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        const std::size_t off = base + static_cast<std::size_t>(y % scanLines) * 0x2000 +
                                static_cast<std::size_t>(y / scanLines) * bytesPerLine + x / 8;
        pic.pixels[static_cast<std::size_t>(y) * pic.width + x] = (mono_[off] >> (7 - x % 8)) & 1;
      }
    pic.palette[1] = Rgb{0xFF, 0xFF, 0xFF};
    return pic;
  }
  if (mode_ == VIDEO_MODE_CGA_HIGH) {
    pic.width = 640;
    pic.height = 200;
    pic.pixels.assign(640u * 200u, 0);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 640; ++x) {
        const std::size_t off = static_cast<std::size_t>(y >> 1) * 80 + (x >> 3) + (y & 1) * 8192;
        pic.pixels[static_cast<std::size_t>(y) * 640 + x] = (cga_[off] >> (7 - (x & 7))) & 1;
      }
    pic.palette[1] = Rgb{0xFF, 0xFF, 0xFF};
    return pic;
  }
  pic.width = 640;
  pic.height = mode_ == VIDEO_MODE_VGA ? 480 : 350;
  pic.pixels.assign(static_cast<std::size_t>(pic.width) * pic.height, 0);
  const std::uint8_t planeMask = mode_ == VIDEO_MODE_EGA_MONO ? 0x05 : 0x0F;
  for (int y = 0; y < pic.height; ++y)
    for (int xb = 0; xb < 80; ++xb) {
      const std::size_t off = static_cast<std::size_t>(y) * 80 + xb;
      const std::uint8_t b0 = planes_[off], b1 = planes_[PLANE_BYTES + off],
                         b2 = planes_[2 * PLANE_BYTES + off], b3 = planes_[3 * PLANE_BYTES + off];
      for (int bit = 0; bit < 8; ++bit) {
        const int s = 7 - bit;
        const auto index = static_cast<std::uint8_t>(
            (((b0 >> s) & 1) | (((b1 >> s) & 1) << 1) | (((b2 >> s) & 1) << 2) |
             (((b3 >> s) & 1) << 3)) & planeMask);
        pic.pixels[static_cast<std::size_t>(y) * pic.width + xb * 8 + bit] = index;
      }
    }
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t value = attributePalette_[i];
    if (mode_ == VIDEO_MODE_EGA_MONO) pic.palette[i] = monoColour(value);
    else pic.palette[i] = monoDisplay ? grey(egaColour(value)) : egaColour(value);
  }
  return pic;
}

}  // namespace tv
