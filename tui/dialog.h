#pragma once
// The dialog engine: opens the Dialog records that dialog_resource.h builds as windows of the
// window stack, draws their frame and controls, runs them modally and returns the id of the
// chosen button or edit field (-1 for Esc).
//
// A dialog's life: buildDialog -> openDialog (pushed, active) -> runDialog (one or more
// times; the owner may change texts between runs) -> closeDialog (popped, what lay beneath
// repainted) -> freeDialog. Message boxes go through runMessageDialog, whose showFlags
// schedule decides per run whether to beep, to open, or both.
//
// One step of the run loop, in this order: a key (or, without one, what the mouse gives);
// Esc ends with -1; Enter edits a focused edit field or chooses the focused button; Shift-Tab
// and Left focus the previous control, Tab, Space and Right the next (by left column alone);
// any other key chooses the button whose hot letter it is and then goes to the attached list.
//
// Several dialogs may be open at once; runs nest (the critical-error dialog runs from inside a
// file operation), so nothing here keeps state that a nested run could leave stale.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "tui/dialog_resource.h"
#include "tui/list_box.h"
#include "tui/screen.h"
#include "tui/window_stack.h"

namespace tv {

inline constexpr std::uint8_t PROGRESS_BLOCK = 0xDB;  // "█"
// "Entrer des chiffres ": the answer to a wrong key in a numeric field.
inline constexpr int DIALOG_WRONG_KEY = 1031;

class DialogEngine {
 public:
  DialogEngine(Screen& screen, WindowStack& windows, const DialogResource& resource);
  DialogEngine(const DialogEngine&) = delete;
  DialogEngine& operator=(const DialogEngine&) = delete;

  Screen& screen() { return screen_; }
  WindowStack& windows() { return windows_; }
  const DialogResource& resource() const { return resource_; }

  // buildDialog over this engine's resource.
  void buildDialog(int id, Dialog& dialog) { tv::buildDialog(resource_, id, dialog); }

  // Pushes the dialog on the window stack (interior blanked) and draws it, active.
  void openDialog(Dialog& dialog);
  // Draws frame, list box, controls, the focused control and the key hint. Side panels clear
  // `active` first and so get an inactive frame and no hint.
  void paintDialog(Dialog& dialog);
  // The window became (or stopped being) the top one: the frame is redrawn to match.
  void dialogActivate(Dialog& dialog, bool active);
  // The modal loop: the id of the chosen button or edit field, or -1 (Esc, or nothing to
  // focus). The frame is drawn inactive afterwards.
  int runDialog(Dialog& dialog);
  // One step of the run loop of an open dialog without waiting for input, for work that goes
  // on under it (a print with " Annuler"): true when the step ended the dialog, with the id
  // of the chosen button in result (-1 for Esc).
  bool pollDialog(Dialog& dialog, int& result);
  // Pops the dialog (active := 0, help line blanked); the screen beneath is repainted and the
  // key-hint line gets back what it showed when the dialog opened. Dialogs close in the
  // reverse order of their opening: only the top window is popped.
  void closeDialog(Dialog& dialog);
  void closeAndFreeDialog(Dialog& dialog);
  // Runs the dialog as its showFlags schedule says for this instance's showCount-th run:
  // open and run, beep, or both; 0 when it was not opened.
  int runMessageDialog(Dialog& dialog);
  // Builds dialog id into a fresh record and runs it through runMessageDialog.
  int messageBox(int id);

  // The first control in list order with that id, or null.
  static Control* findControl(Dialog& dialog, int id);
  // Replaces a control's text (cut to 230 characters), redrawn while the dialog is active.
  void setControlText(Dialog& dialog, int id, Cp437View text);
  // Sets `enabled` and redraws the control with its box while the dialog is active.
  void enableControl(Dialog& dialog, int id, bool enabled);
  // Moves the focus to that control (drawn while the dialog is active).
  void focusControl(Dialog& dialog, int id);
  // Busy hint, and edit control id drawn as a bar of done / total blocks; total 0: hint only.
  void showProgress(Dialog& dialog, int id, std::int32_t done, std::int32_t total);
  // Edits a field in place: the key that ended the edit (KEY_ENTER or KEY_ESC, which empties
  // the text), or 0 for a field without interior.
  KeyCode editField(Control& control, Dialog& dialog);

  // Row 24's cells, and putting them back: for work that shows a busy hint around a dialog.
  std::vector<Cell> hintLine() const;
  void restoreHintLine(const std::vector<Cell>& cells);

  // The dialog last run or painted (list selection routines read it).
  Dialog* currentDialog() const { return current_; }

  // Drawing, also for owners that paint dialogs themselves (side panels).
  void drawControl(const Dialog& dialog, const Control& control, bool withBox);
  void drawControlContent(const Dialog& dialog, const Control& control, std::size_t attr);

 private:
  void drawDialogFrame(const Dialog& dialog, bool active);
  void moveFocus(Dialog& dialog, Control* control);
  Control* nextControl(Dialog& dialog);
  Control* previousControl(Dialog& dialog);
  // One step of the run loop; true when the dialog is done.
  bool dialogStep(Dialog& dialog, int& result);
  KeyCode dialogMouse(Dialog& dialog);
  void showControlHelp(const Control& control);
  void placeEditCursor(const Dialog& dialog, const Control& control, int pos, int capacity);

  // An open dialog on the window stack, with row 24 as the dialog found it.
  class DialogWindow final : public Window {
   public:
    DialogWindow(DialogEngine& engine, Dialog& shown) : engine_(engine), shown_(shown) {}
    void paint(const ScreenRect& rect) override;
    void activate(bool active) override { engine_.dialogActivate(shown_, active); }
    std::optional<std::vector<Cell>> savedHint;

   private:
    DialogEngine& engine_;
    Dialog& shown_;
  };

  Screen& screen_;
  WindowStack& windows_;
  const DialogResource& resource_;
  Dialog* current_ = nullptr;
  // Row 25 redraws only when the help object changes, so each help text of the resource gets
  // one string object for the whole run.
  std::map<std::pair<const char*, std::size_t>, Cp437String> helpTexts_;
  std::map<const Dialog*, std::unique_ptr<DialogWindow>> openWindows_;
};

bool isEditField(const Control& control);

}  // namespace tv
