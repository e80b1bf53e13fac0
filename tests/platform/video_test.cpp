#include "platform/video.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tv {
namespace {

TEST(Adapter, DetectionFromTheVideoBios) {
  struct Case {
    VideoHardware hardware;
    VideoAdapter expected;
  };
  auto combination = [](std::uint8_t code) {
    VideoHardware h;
    h.activeDisplayCode = code;
    return h;
  };
  auto ega = [](std::uint8_t bh) {
    VideoHardware h;
    h.displayCombinationAnswers = false;
    h.egaInformationAnswers = true;
    h.egaInformationBH = bh;
    return h;
  };
  auto equipment = [](std::uint8_t bits, bool retraceToggles) {
    VideoHardware h;
    h.displayCombinationAnswers = false;
    h.equipmentVideoBits = bits;
    if (retraceToggles) {
      auto state = std::make_shared<std::uint8_t>(0);
      h.readMonoStatusPort = [state] { return *state ^= 0x80; };
    }
    return h;
  };
  const Case cases[] = {
      {combination(0x00), VideoAdapter::ADAPTER_NONE},
      {combination(0x01), VideoAdapter::ADAPTER_NONE},
      {combination(0x02), VideoAdapter::ADAPTER_CGA},
      {combination(0x04), VideoAdapter::ADAPTER_EGA},
      {combination(0x05), VideoAdapter::ADAPTER_EGA_MONO},
      {combination(0x07), VideoAdapter::ADAPTER_VGA_MONO},
      {combination(0x0B), VideoAdapter::ADAPTER_VGA_MONO},
      {combination(0x08), VideoAdapter::ADAPTER_VGA},
      {combination(0x0A), VideoAdapter::ADAPTER_VGA},
      {combination(0x0C), VideoAdapter::ADAPTER_VGA},
      {combination(0x06), VideoAdapter::ADAPTER_CGA},
      {ega(0), VideoAdapter::ADAPTER_EGA},
      {ega(1), VideoAdapter::ADAPTER_EGA_MONO},
      {equipment(1, false), VideoAdapter::ADAPTER_CGA},
      {equipment(2, false), VideoAdapter::ADAPTER_CGA},
      {equipment(3, true), VideoAdapter::ADAPTER_HERCULES},
      {equipment(3, false), VideoAdapter::ADAPTER_MONO},
      {equipment(0, false), VideoAdapter::ADAPTER_NONE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detectAdapter(c.hardware), c.expected)
        << int(c.hardware.activeDisplayCode) << " " << int(c.hardware.equipmentVideoBits);
}

TEST(Adapter, HerculesNeedsTenRetraceChanges) {
  // Ten reads must differ from the first one within 32768 reads.
  struct Case {
    int flipAfter;  // reads before bit 7 changes (and stays changed)
    bool hercules;
  } cases[] = {{1, true}, {32768 - 10, true}, {32768 - 9, false}, {40000, false}};
  for (const Case& c : cases) {
    VideoHardware h;
    int reads = 0;
    h.readMonoStatusPort = [&reads, &c] {
      return static_cast<std::uint8_t>(reads++ > c.flipAfter ? 0x80 : 0x00);
    };
    EXPECT_EQ(isHercules(h), c.hercules) << c.flipAfter;
  }
}

TEST(Adapter, SettingThenVideoVariable) {
  struct Case {
    std::uint8_t setting;
    std::optional<Cp437String> video;
    VideoAdapter expected;
  } cases[] = {
      {0, std::nullopt, VideoAdapter::ADAPTER_VGA},  // detected (the default hardware)
      {1, std::nullopt, VideoAdapter::ADAPTER_CGA},
      {2, std::nullopt, VideoAdapter::ADAPTER_EGA},
      {3, std::nullopt, VideoAdapter::ADAPTER_HERCULES},
      {4, std::nullopt, VideoAdapter::ADAPTER_VGA},
      {9, std::nullopt, VideoAdapter::ADAPTER_VGA},  // unknown setting: detect
      {1, "EGA", VideoAdapter::ADAPTER_EGA},         // the variable wins over the setting
      {0, "vga", VideoAdapter::ADAPTER_VGA},
      {4, "cga", VideoAdapter::ADAPTER_CGA},
      {0, "Herc", VideoAdapter::ADAPTER_HERCULES},
      {0, "mono", VideoAdapter::ADAPTER_MONO},
      {1, "VGA ", VideoAdapter::ADAPTER_CGA},        // compared whole: a trailing blank is no match
      {1, "HERCULES", VideoAdapter::ADAPTER_CGA},
      {1, "", VideoAdapter::ADAPTER_CGA},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseAdapter(c.setting, c.video, VideoHardware{}), c.expected)
        << int(c.setting) << " '" << (c.video ? asBytes(*c.video) : "(unset)") << "'";
  }
}

}  // namespace
}  // namespace tv
