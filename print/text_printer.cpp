#include "print/text_printer.h"

#include <algorithm>
#include <array>

namespace tv {

int columnPosition(int column, int columns, int margin) {
  if (columns < 1) columns = 1;
  const int position = (PRINT_PAGE_WIDTH - margin) / columns * (column - 1) + margin;
  return std::clamp(position, 0, static_cast<int>(PRINT_LINE_MAX));
}

void addToColumn(Cp437String& line, int column, int columns, int margin, Cp437View text) {
  line.resize(static_cast<std::size_t>(columnPosition(column, columns, margin)), ' ');
  line.append(text);
  if (line.size() > PRINT_LINE_MAX) line.resize(PRINT_LINE_MAX);
}

void TextPrinter::initPrinter(const BuiltInSettings& settings) {
  aborted_ = false;
  graphicsScreenActive_ = false;
  printScreenBusy_ = false;
  port_ = std::min<std::size_t>(settings.printerPort, PRINTER_PORT_COUNT - 1);
  // The settings refuse 0; a page that never ends would print one item in every column.
  linesPerPage_ = settings.linesPerPage > 0 ? settings.linesPerPage : DELIVERED_LINES_PER_PAGE;
}

bool TextPrinter::printChar(std::uint8_t c) {
  jobUnderWay_ = true;
  for (;;) {
    if (!(printer_.printByte(port_, c) & PRINTER_TIME_OUT)) return true;
    if (!dialogs_.retryAfterPrinterError()) {
      aborted_ = true;
      return false;
    }
  }
}

void TextPrinter::printString(Cp437View s) {
  if (aborted_) return;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!printChar(byteAt(s, i))) return;
}

void TextPrinter::printLine(Cp437View s) {
  Cp437String line(s);
  line += "\r\n";
  printString(line);
}

void TextPrinter::endJob() {
  jobUnderWay_ = false;
  printer_.endJob(port_);
}

void TextPrinter::installPrintScreen(PrintScreenVector& vector, const TextScreen& screen) {
  restorePrintScreen();
  printScreenSource_ = &screen;
  printScreenVector_ = &vector;
  previousPrintScreen_ = vector.exchange([this] { printScreenRequest(); });
}

void TextPrinter::restorePrintScreen() {
  if (printScreenVector_ == nullptr) return;
  printScreenVector_->exchange(std::move(previousPrintScreen_));
  previousPrintScreen_ = nullptr;
  printScreenVector_ = nullptr;
  printScreenSource_ = nullptr;
}

void TextPrinter::printScreenRequest() {
  if (graphicsScreenActive_) {
    if (previousPrintScreen_) previousPrintScreen_();
    return;
  }
  if (printScreenBusy_ || printScreenSource_ == nullptr) return;
  printScreenBusy_ = true;
  printScreen(*printScreenSource_);
  printScreenBusy_ = false;
}

void TextPrinter::printScreen(const TextScreen& screen) {
  // Taken whole before the first byte: a retry box would otherwise be printed where it
  // covers the screen.
  std::array<std::uint8_t, SCREEN_COLUMNS * SCREEN_ROWS> text{};
  std::size_t i = 0;
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
      const std::uint8_t ch = screen.at(column, row).ch;
      text[i++] = ch < 32 ? ' ' : ch;
    }
  const bool ownJob = !jobUnderWay_;
  aborted_ = false;
  for (std::uint8_t ch : text)
    if (!printChar(ch)) break;
  if (ownJob) endJob();
}

void TextPrinter::printColumns(std::span<const Cp437String> items, Cp437View title,
                               Cp437View header, int first, int end, int columns, int margin) {
  if (columns < 1) columns = 1;
  const int lines = linesPerPage_;
  dialogs_.openProgress();
  aborted_ = false;
  while (first < end) {
    Cp437String line;
    addToColumn(line, 1, columns, margin, title);
    printLine(line);
    if (aborted_) break;

    line.clear();
    for (int c = 1; c <= columns; ++c) addToColumn(line, c, columns, margin, header);
    printLine(line);

    for (int row = 1; row <= lines; ++row) {
      line.clear();
      for (int c = 1; c <= columns; ++c) {
        const int number = lines * (c - 1) + first + row - 1;
        if (number < end && number >= 1 && static_cast<std::size_t>(number) <= items.size())
          addToColumn(line, c, columns, margin, items[static_cast<std::size_t>(number) - 1]);
      }
      printLine(line);
      if (!dialogs_.stepProgress() || aborted_) {
        dialogs_.closeProgress();
        endJob();
        return;
      }
      dialogs_.showProgress(static_cast<long>(columns) * row + first, end);
    }
    first += lines * columns;
    printString(Cp437View("\x0C", 1));
  }
  dialogs_.closeProgress();
  endJob();
}

}  // namespace tv
