#include "platform/console.h"

namespace tv {
namespace {

bool onScreen(int column, int row) {
  return column >= 1 && column <= SCREEN_COLUMNS && row >= 1 && row <= SCREEN_ROWS;
}

std::size_t indexOf(int column, int row) {
  return static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + (column - 1));
}

}  // namespace

void TextScreen::put(int column, int row, std::uint8_t ch, std::uint8_t attr) {
  if (!onScreen(column, row)) return;
  Cell& cell = cells_[indexOf(column, row)];
  const Cell wanted{ch, attr};
  // Rewriting the same cell costs the terminal nothing: only real changes are damage.
  if (cell == wanted) return;
  cell = wanted;
  markDirty(column, row);
}

Cell TextScreen::at(int column, int row) const {
  if (!onScreen(column, row)) return Cell{};
  return cells_[indexOf(column, row)];
}

void TextScreen::clear(std::uint8_t attr) {
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) put(column, row, ' ', attr);
}

void TextScreen::setCursor(int column, int row) {
  if (column == cursorColumn_ && row == cursorRow_) return;
  cursorColumn_ = column;
  cursorRow_ = row;
  cursorChanged_ = true;
}

void TextScreen::setCursorShape(CursorShape shape) {
  if (shape == cursorShape_) return;
  cursorShape_ = shape;
  cursorChanged_ = true;
}

void TextScreen::markDirty(int column, int row) {
  Damage& damage = damage_[static_cast<std::size_t>(row - 1)];
  if (column < damage.first) damage.first = column;
  if (column > damage.last) damage.last = column;
}

void TextScreen::clearDamage() {
  damage_.fill(Damage{});
  cursorChanged_ = false;
}

void TextScreen::markAllDirty() {
  damage_.fill(Damage{1, SCREEN_COLUMNS});
  cursorChanged_ = true;
}

}  // namespace tv
