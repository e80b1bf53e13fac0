#pragma once
// A graphics picture as the user's terminal can show it, built by libchafa: sixel or kitty
// graphics, or Unicode block symbols in colour when the terminal has neither. The frame
// covers the 80 x 25 cells of the text screen from the top-left cell.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings.h"
#include "platform/video.h"

namespace tv {

enum class GraphicsOutput : std::uint8_t { AUTO, SIXEL, KITTY, SYMBOLS };

// "auto", "sixel", "kitty", "symbols" (any case); nothing for another word.
std::optional<GraphicsOutput> parseGraphicsOutput(std::string_view word);

// What the terminal can show, from the environment (TERM, TERM_PROGRAM, KITTY_WINDOW_ID, ...)
// through chafa's terminal database; a DA1 answer (the attributes after "\x1b[?"), when one
// was read, adds sixel for attribute 4. Never AUTO.
GraphicsOutput detectGraphicsOutput(const EnvironmentLookup& environment,
                                    std::string_view deviceAttributes = {});
// The setting wins unless it is AUTO.
GraphicsOutput chooseGraphicsOutput(GraphicsOutput setting, const EnvironmentLookup& environment,
                                    std::string_view deviceAttributes = {});

struct FrameGeometry {
  int columns = 80;
  int rows = 25;
  int cellWidth = 10;   // pixels of a cell, for sixel and kitty (from TIOCGWINSZ when known)
  int cellHeight = 20;
};

// The bytes that show the picture from the cursor home: the cursor is put at the top-left
// cell first. Empty for an empty picture.
std::string buildTerminalFrame(const VideoPicture& picture, GraphicsOutput output,
                               const FrameGeometry& geometry = {});

}  // namespace tv
