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
  // Rows of the terminal, 0 when unknown. An image that reaches the last row would scroll the
  // screen when the terminal moves its cursor below it, so sixel and kitty images then stop
  // one row short of it.
  int terminalRows = 0;
};

// The colours of block symbols: direct RGB, or the 256 indexed ones for terminals without.
enum class FrameColours : std::uint8_t { TRUE_COLOUR, INDEXED_256 };
// TRUE_COLOUR when COLORTERM says so or chafa's database knows the terminal's direct colours.
FrameColours detectFrameColours(const EnvironmentLookup& environment);

// The bytes that show the picture from the cursor home: the cursor is put at the top-left
// cell first. Empty for an empty picture. Sixel and kitty images keep their own colours.
std::string buildTerminalFrame(const VideoPicture& picture, GraphicsOutput output,
                               const FrameGeometry& geometry = {},
                               FrameColours colours = FrameColours::TRUE_COLOUR);

}  // namespace tv
