/*
 * Sends a finished off-screen bitmap to the printer as escape sequences mixed with raw dot bytes,
 * one band or raster row at a time. Both routines open the progress dialog, clear the printer's
 * abort state, send the set-up codes, loop over the rows and close the dialog, also after a stop.
 * The bitmap is only read here; its owner frees it and ends the print job.
 */
#include "graphics/bitmap_printer.h"

#include <string>

namespace tv {

namespace {

constexpr char ESC = 0x1B;

Cp437View bytes(const std::string& s) { return Cp437View(s.data(), s.size()); }
Cp437View bytes(const std::uint8_t* p, std::size_t n) {
  return Cp437View(reinterpret_cast<const char*>(p), n);
}

}  // namespace

void printBandBitmap(TextPrinter& printer, PrintDialogs& dialogs, const BandBitmap& bitmap,
                     PrinterType type) {
  dialogs.openProgress();
  printer.resetPrinterAbort();
  // Line spacing 8/72 inch, so that the bands touch.
  if (type == PrinterType::PRINTER_IBM) printer.printLine(bytes(std::string{ESC, 'A', 8, ESC, '2'}));
  else printer.printLine(bytes(std::string{ESC, 'A', 8}));
  // The column count goes low byte first: 0xE0 + 0x01 * 256 = 480. It must equal BAND_COLUMNS, or
  // the printer would take dots for text or text for dots.
  const std::string graphicsBand{ESC, 'K', static_cast<char>(0xE0), 0x01};  // 480 columns
  bool finished = true;
  // lastBand is inclusive: 45 sends 46 bands.
  for (int b = 0; b <= bitmap.lastBand; ++b) {
    dialogs.showProgress(b, bitmap.lastBand);
    printer.printString(bytes(graphicsBand));
    printer.printString(
        bytes(bitmap.bytes.data() + static_cast<std::size_t>(b) * BAND_COLUMNS, BAND_COLUMNS));
    printer.printLine(Cp437View());
    if (!dialogs.stepProgress() || printer.printerAborted()) {
      finished = false;
      break;
    }
  }
  if (finished) {
    printer.printLine(bytes(std::string{ESC, 'A', 12, ESC, '2'}));
    printer.printLine(Cp437View());
  }
  dialogs.closeProgress();
}

void printHpBitmap(TextPrinter& printer, PrintDialogs& dialogs, const HpBitmap& bitmap) {
  dialogs.openProgress();
  printer.resetPrinterAbort();
  printer.printString(bytes(std::string{ESC} + "*t75R"));
  printer.printString(bytes(std::string{ESC} + "*r1A"));
  const std::string row = std::string{ESC} + "*b" + std::to_string(HP_ROW_BYTES) + "W";
  // Also inclusive: lastBand 80 gives rows 0 to 640, the whole bitmap.
  const int lastRow = bitmap.lastBand * 8;
  bool finished = true;
  for (int y = 0; y <= lastRow; ++y) {
    dialogs.showProgress(y, lastRow);
    printer.printString(bytes(row));
    printer.printString(
        bytes(bitmap.bytes.data() + static_cast<std::size_t>(y) * HP_ROW_BYTES, HP_ROW_BYTES));
    if (!dialogs.stepProgress() || printer.printerAborted()) {
      finished = false;
      break;
    }
  }
  if (finished) {
    printer.printString(bytes(std::string{ESC} + "*rB"));
    printer.printString(bytes(std::string{ESC} + "E"));
  }
  dialogs.closeProgress();
}

}  // namespace tv
