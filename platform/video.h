#pragma once
// The display hardware as the program knows it: which adapter the machine has, from the
// built-in setting, the video BIOS's answers and the VIDEO variable. The text screen picks its
// attributes from it and the graphics driver its modes; both sit on this model, neither on
// the other.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/cp437.h"

namespace tv {

enum class VideoAdapter : std::uint8_t {
  ADAPTER_MONO = 2,      // monochrome text adapter, no graphics
  ADAPTER_CGA = 3,
  ADAPTER_EGA_MONO = 4,  // EGA with a monochrome display
  ADAPTER_EGA = 5,
  ADAPTER_VGA_MONO = 6,  // VGA/MCGA with a monochrome display
  ADAPTER_VGA = 7,
  ADAPTER_HERCULES = 8,
  ADAPTER_NONE = 9,  // nothing usable identified
};

// What the video BIOS and the ports answer about the display hardware. There is no PC under
// the program, so the host states the answers; the default is a VGA with a colour display.
struct VideoHardware {
  bool displayCombinationAnswers = true;  // service 1Ah function 0 returned AL = 1Ah
  std::uint8_t activeDisplayCode = 0x08;  // its BL
  bool egaInformationAnswers = false;     // service 12h BL = 10h came back with BL changed
  std::uint8_t egaInformationBH = 0;      // 0 colour display, else monochrome
  std::uint8_t equipmentVideoBits = 2;    // bits 4-5 of the equipment word
  // Reads the monochrome status port 3BAh; absent: a port that never changes.
  std::function<std::uint8_t()> readMonoStatusPort;
};

// Adapter setting of the built-in settings: 0 detect, 1 CGA, 2 EGA, 3 Hercules, 4 VGA.
inline constexpr std::uint8_t ADAPTER_SETTING_DETECT = 0;

VideoAdapter detectAdapter(const VideoHardware& hardware);
bool isHercules(const VideoHardware& hardware);
// The setting, else detection, then the VIDEO variable's override (compared whole, any case).
VideoAdapter chooseAdapter(std::uint8_t adapterSetting,
                           const std::optional<Cp437String>& videoVariable,
                           const VideoHardware& hardware);

// --- The video hardware the drawing code writes to -------------------------------------------
//
// The graphics driver draws as it did on the PC: it sets a BIOS mode, programs the EGA/VGA
// graphics controller or the Hercules ports, and writes bytes into the video memory at
// A000h, B000h or B800h. VideoCard models exactly that much of the adapter, and gives back
// the picture it would show as colour indexes and a palette. What the user's terminal then
// shows of it is platform/terminal_frame.*.

// BIOS video modes the program uses.
inline constexpr std::uint8_t VIDEO_MODE_TEXT = 0x03;     // 80 x 25 colour text
inline constexpr std::uint8_t VIDEO_MODE_CGA_HIGH = 0x06; // 640 x 200, 2 colours, B800h
inline constexpr std::uint8_t VIDEO_MODE_EGA_MONO = 0x0F; // 640 x 350 monochrome, A000h
inline constexpr std::uint8_t VIDEO_MODE_EGA = 0x10;      // 640 x 350, 16 colours, A000h
inline constexpr std::uint8_t VIDEO_MODE_VGA = 0x12;      // 640 x 480, 16 colours, A000h

inline constexpr std::uint16_t SEGMENT_EGA = 0xA000;
inline constexpr std::uint16_t SEGMENT_MONO = 0xB000;
inline constexpr std::uint16_t SEGMENT_CGA = 0xB800;

// Ports.
inline constexpr std::uint16_t PORT_SEQUENCER = 0x3C4;           // index, data at 3C5h
inline constexpr std::uint16_t PORT_GRAPHICS_CONTROLLER = 0x3CE; // index, data at 3CFh
inline constexpr std::uint16_t PORT_HERCULES_CRTC_INDEX = 0x3B4;
inline constexpr std::uint16_t PORT_HERCULES_CRTC_DATA = 0x3B5;
inline constexpr std::uint16_t PORT_HERCULES_MODE = 0x3B8;
inline constexpr std::uint16_t PORT_HERCULES_CONFIG = 0x3BF;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// What the adapter shows: one colour index per pixel, row by row, and the colours of the
// indexes. Empty (0 x 0) in text mode.
struct VideoPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height colour indexes
  std::array<Rgb, 16> palette{};
  std::uint8_t index(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  Rgb colour(int x, int y) const { return palette[index(x, y) & 0x0F]; }
  bool empty() const { return width == 0 || height == 0; }
};

class VideoCard {
 public:
  // The adapter in the machine decides which modes, memory and ports exist. A monochrome
  // display (ADAPTER_EGA_MONO, ADAPTER_VGA_MONO) shows its colours as greys.
  explicit VideoCard(VideoAdapter adapter = VideoAdapter::ADAPTER_VGA);

  VideoAdapter adapter() const { return adapter_; }
  // The adapter found at start-up: the card as that adapter powers on, in text mode (the
  // listener is kept and told when this leaves a graphics mode).
  void install(VideoAdapter adapter);
  // Interrupt 10h function 0: set the mode and clear its memory. Modes the adapter lacks
  // are ignored, as the BIOS did.
  void setMode(std::uint8_t mode);
  std::uint8_t mode() const { return mode_; }
  // Interrupt 10h function 10h subfunction 0 (EGA/VGA): palette register reg := value.
  void setPaletteRegister(std::uint8_t reg, std::uint8_t value);
  std::uint8_t paletteRegister(std::uint8_t reg) const { return attributePalette_[reg & 0x0F]; }

  void outByte(std::uint16_t port, std::uint8_t value);
  // OUT DX, AX: the low byte to port, the high byte to port + 1.
  void outWord(std::uint16_t port, std::uint16_t value);
  // Memory reads and writes at segment:offset. On EGA/VGA a read loads the four latches and
  // answers plane 0 (read mode 0, map 0); a write goes through the graphics controller.
  std::uint8_t readByte(std::uint16_t segment, std::uint16_t offset);
  void writeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);

  // A graphics mode is shown (a BIOS graphics mode, or the Hercules in graphics).
  bool graphicsMode() const;
  VideoPicture picture() const;
  // Changes whenever what is shown may have changed (a write, a mode, a palette).
  std::uint64_t generation() const { return generation_; }
  // Called after every change between text and graphics (a BIOS mode, the Hercules mode port).
  void setModeListener(std::function<void(bool graphics)> listener) { listener_ = std::move(listener); }

  // Register state, for tests and the drawing code's own checks.
  std::uint8_t graphicsControllerRegister(std::uint8_t index) const { return gc_[index & 0x0F]; }
  std::uint8_t sequencerRegister(std::uint8_t index) const { return seq_[index & 0x07]; }
  std::uint8_t herculesCrtcRegister(std::uint8_t index) const { return crtc_[index & 0x0F]; }
  std::uint8_t herculesModeControl() const { return herculesMode_; }
  // Plane p's byte at offset (EGA/VGA), or the byte at segment:offset of the linear memory.
  std::uint8_t planeByte(int plane, std::uint16_t offset) const;

 private:
  void modeChanged(bool wasGraphics);
  bool herculesGraphics() const;

  VideoAdapter adapter_;
  std::uint8_t mode_ = VIDEO_MODE_TEXT;
  std::array<std::uint8_t, 16> attributePalette_{};
  std::array<std::uint8_t, 16> gc_{};
  std::array<std::uint8_t, 8> seq_{};
  std::uint8_t gcIndex_ = 0;
  std::uint8_t seqIndex_ = 0;
  std::array<std::uint8_t, 4> latches_{};
  std::vector<std::uint8_t> planes_;  // 4 x 64 KB at A000h
  std::vector<std::uint8_t> mono_;    // 64 KB at B000h (Hercules pages 0 and 1)
  std::vector<std::uint8_t> cga_;     // 16 KB at B800h
  std::array<std::uint8_t, 16> crtc_{};
  std::uint8_t crtcIndex_ = 0;
  std::uint8_t herculesMode_ = 0x28;
  std::uint8_t herculesConfig_ = 0;
  std::uint64_t generation_ = 0;
  std::function<void(bool)> listener_;
};

// The 64 colours of an EGA palette register value (bits 0-2 blue, green, red at two thirds,
// bits 3-5 the same at one third), as the VGA's default DAC shows them too.
Rgb egaColour(std::uint8_t value);

}  // namespace tv
