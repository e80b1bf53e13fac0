#pragma once
// The printer bitmaps sent to the printer: IBM/Epson bit-image bands (ESC K, 480 columns of
// eight dots a band), or HP raster rows (ESC *b60W). Each band or row is one step of
// dialog 1040: its progress moves, and " Annuler" or a refused retry stops the job there
// without the closing sequence.
#include "graphics/graphics.h"
#include "print/text_printer.h"

namespace tv {

void printBandBitmap(TextPrinter& printer, PrintDialogs& dialogs, const BandBitmap& bitmap,
                     PrinterType type);
void printHpBitmap(TextPrinter& printer, PrintDialogs& dialogs, const HpBitmap& bitmap);

// Dialogs for printing without a screen (the command-line tool): no retry after a time-out,
// no cancel, no progress shown.
class UnattendedPrintDialogs final : public PrintDialogs {
 public:
  bool retryAfterPrinterError() override { return false; }
  void openProgress() override {}
  bool stepProgress() override { return true; }
  void showProgress(long, long) override {}
  void closeProgress() override {}
};

}  // namespace tv
