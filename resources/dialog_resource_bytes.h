#pragma once
// The program's dialog resource block, compiled from resources/*.dlg at build time.
#include <cstdint>
#include <span>

namespace tv {
std::span<const std::uint8_t> dialogResourceBytes();
}  // namespace tv
