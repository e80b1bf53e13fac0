// The terminal's input bytes, cut into reads at the places the first byte says, through the
// key decoder: no crash, no key code 0, mouse cells inside the report's range, and once the
// Esc delay has run out nothing stays held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 7;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  tv::KeyDecoder decoder;
  tv::MouseTracker mouse;
  auto drain = [&] {
    while (auto event = decoder.next()) {
      if (event->isMouse) {
        if (event->mouse.column < 1 || event->mouse.row < 1) std::abort();
        mouse.apply(event->mouse);
      } else if (event->key == 0) {
        std::abort();
      }
    }
  };
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    decoder.feed(bytes.substr(at, step));
    drain();
  }
  decoder.expire();
  drain();
  if (decoder.holding()) std::abort();
  mouse.takePresses(0);
  mouse.takePresses(1);
  return 0;
}
