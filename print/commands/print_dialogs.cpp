#include "print/commands/print_dialogs.h"

namespace tv {

PrintDialogBoxes::~PrintDialogBoxes() { closeProgress(); }

bool PrintDialogBoxes::retryAfterPrinterError() {
  // Keys typed while the printer stalled must not answer the box.
  engine_.screen().flushKeys();
  return engine_.messageBox(DIALOG_PRINTER_ERROR) == PRINTER_ERROR_RETRY;
}

void PrintDialogBoxes::openProgress() {
  closeProgress();
  engine_.screen().showHint(KEY_HINT_PRINTING);
  progress_ = std::make_unique<Dialog>();
  engine_.buildDialog(DIALOG_PRINTING, *progress_);
  engine_.enableControl(*progress_, PRINTING_PROGRESS_BAR, false);
  engine_.openDialog(*progress_);
  engine_.focusControl(*progress_, 1);  // " Annuler"
}

bool PrintDialogBoxes::stepProgress() {
  if (!progress_) return true;
  int result = -1;
  return !engine_.pollDialog(*progress_, result);
}

void PrintDialogBoxes::showProgress(long value, long total) {
  if (progress_)
    engine_.showProgress(*progress_, PRINTING_PROGRESS_BAR, static_cast<std::int32_t>(value),
                         static_cast<std::int32_t>(total));
}

void PrintDialogBoxes::closeProgress() {
  if (!progress_) return;
  engine_.closeAndFreeDialog(*progress_);
  progress_.reset();
}

}  // namespace tv
