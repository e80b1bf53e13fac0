#pragma once
// The print core's boxes on the screen: box 1041 after a printer time-out and dialog 1040,
// "Impression en cours.", with its progress bar and " Annuler".
#include <memory>

#include "print/text_printer.h"
#include "tui/dialog.h"

namespace tv {

inline constexpr int DIALOG_PRINTING = 1040;
inline constexpr int DIALOG_PRINTER_ERROR = 1041;
inline constexpr int PRINTING_PROGRESS_BAR = 5;
inline constexpr int PRINTER_ERROR_RETRY = 2;
inline constexpr int KEY_HINT_PRINTING = 9;

class PrintDialogBoxes final : public PrintDialogs {
 public:
  explicit PrintDialogBoxes(DialogEngine& engine) : engine_(engine) {}
  ~PrintDialogBoxes() override;
  PrintDialogBoxes(const PrintDialogBoxes&) = delete;
  PrintDialogBoxes& operator=(const PrintDialogBoxes&) = delete;

  bool retryAfterPrinterError() override;
  void openProgress() override;
  bool stepProgress() override;
  void showProgress(long value, long total) override;
  void closeProgress() override;

 private:
  DialogEngine& engine_;
  std::unique_ptr<Dialog> progress_;
};

}  // namespace tv
