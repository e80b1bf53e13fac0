#pragma once
// Text output to the printer, one character at a time through the BIOS printer service, with
// the retry box on a time-out, and lists printed in columns page by page. The screen stays
// the caller's: the boxes and the progress dialog come through PrintDialogs.
#include <cstdint>
#include <span>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/printer.h"
#include "platform/settings.h"

namespace tv {

inline constexpr std::uint8_t FORM_FEED = 0x0C;
inline constexpr int PRINT_PAGE_WIDTH = 80;
inline constexpr std::size_t PRINT_LINE_MAX = 160;

class PrintDialogs {
 public:
  virtual ~PrintDialogs() = default;
  // Waiting keys discarded, box 1041 (" Vérifier ", "Erreur sur l'imprimante.") with
  // " Recommencer" and " Annuler", the focus on " Annuler": true for " Recommencer".
  virtual bool retryAfterPrinterError() = 0;
  // Key hint 9, then dialog 1040 ("Impression en cours.", " Annuler", control 5 as a
  // progress bar) opened with the focus on " Annuler".
  virtual void openProgress() = 0;
  // One step of the dialog's loop: false when it ended the dialog (Esc, Enter, " Annuler").
  virtual bool stepProgress() = 0;
  virtual void showProgress(long value, long total) = 0;
  virtual void closeProgress() = 0;
};

// Where column c (1-based) of a printed line starts, and a text added there: a shorter line
// is padded with blanks, a longer one cut; the line keeps at most PRINT_LINE_MAX characters.
int columnPosition(int column, int columns, int margin);
void addToColumn(Cp437String& line, int column, int columns, int margin, Cp437View text);

class TextPrinter {
 public:
  TextPrinter(Printer& printer, PrintDialogs& dialogs) : printer_(printer), dialogs_(dialogs) {}
  TextPrinter(const TextPrinter&) = delete;
  TextPrinter& operator=(const TextPrinter&) = delete;

  // At start-up: the port and the page length from the settings, nothing aborted.
  void initPrinter(const BuiltInSettings& settings);

  // False when the user gave up after a time-out (printerAborted is then set).
  bool printChar(std::uint8_t c);
  // Nothing once printerAborted; otherwise up to the first character that failed.
  void printString(Cp437View s);
  // s, carriage return, line feed.
  void printLine(Cp437View s);
  void resetPrinterAbort() { aborted_ = false; }
  bool printerAborted() const { return aborted_; }
  // A print job is over (done or given up): a command sink gets the end of its input.
  void endJob();

  // Items first ... end - 1 of the 1-based list (items[0] is item 1) in `columns` columns:
  // each page has the title, the header over every column and linesPerPage lines, down the
  // first column, then the next; a form feed after each page, the last one filled with
  // empty lines. The job is ended in every case.
  void printColumns(std::span<const Cp437String> items, Cp437View title, Cp437View header,
                    int first, int end, int columns, int margin);

  // The print-screen handler on the vector, for the text screen; the handler it replaces
  // gets the key while a graphics screen is shown (on the PC, the BIOS's). At exit,
  // restorePrintScreen puts that one back. Not installed when "/H" leaves the key to the
  // system: that is the caller's choice.
  void installPrintScreen(PrintScreenVector& vector, const TextScreen& screen);
  void restorePrintScreen();
  // What the key runs: the text screen printed, unless a graphics screen is shown or a
  // print-screen is already under way (the retry box polls the keyboard too).
  void printScreenRequest();
  // The 25 rows of 80 characters as one stream without line ends, a character below 32 as a
  // blank, up to the first failure. The job is ended unless another one was under way,
  // whose end then carries the screen with it.
  void printScreen(const TextScreen& screen);
  // Set by the graphics screen while it is shown.
  void setGraphicsScreenActive(bool active) { graphicsScreenActive_ = active; }
  bool graphicsScreenActive() const { return graphicsScreenActive_; }

  int linesPerPage() const { return linesPerPage_; }
  std::size_t port() const { return port_; }

 private:
  Printer& printer_;
  PrintDialogs& dialogs_;
  std::size_t port_ = 0;
  int linesPerPage_ = DELIVERED_LINES_PER_PAGE;
  bool aborted_ = false;
  bool jobUnderWay_ = false;  // bytes went out since the last endJob
  bool graphicsScreenActive_ = false;
  bool printScreenBusy_ = false;
  PrintScreenVector* printScreenVector_ = nullptr;
  PrintScreenVector::Handler previousPrintScreen_;
  const TextScreen* printScreenSource_ = nullptr;
};

}  // namespace tv
