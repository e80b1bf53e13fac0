#pragma once
// The display hardware as the program knows it: which adapter the machine has, from the
// built-in setting, the video BIOS's answers and the VIDEO variable. The text screen picks its
// attributes from it and the graphics driver its modes; both sit on this model, neither on
// the other.
#include <cstdint>
#include <functional>
#include <optional>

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

}  // namespace tv
