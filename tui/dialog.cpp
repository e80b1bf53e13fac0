// Geometry: a control's rectangle is relative to the dialog's top-left corner (X, Y); a boxed
// control draws its single frame on the rectangle's border and its content on the interior,
// w = x2 - x1 - 1 columns wide from column X + x1 + 1, rows Y + y1 + 1 ... Y + y2 - 1.
//
// Static texts are written in pieces of x2 - x1 + 1 characters per row (two more than a boxed
// control's interior, no word wrapping): the templates' texts were laid out for that.
#include "tui/dialog.h"

#include <algorithm>

namespace tv {

namespace {

bool focusable(const Control& control) {
  return control.enabled != 0 &&
         (control.kind == ControlKind::CONTROL_BUTTON || control.kind == ControlKind::CONTROL_EDIT ||
          control.kind == ControlKind::CONTROL_NUMBER);
}

int focusableCount(const Dialog& dialog) {
  return static_cast<int>(std::count_if(dialog.controls.begin(), dialog.controls.end(),
                                        [](const Control& c) { return focusable(c); }));
}

Cp437String fitted(Cp437View text, std::size_t offset, int width) {
  if (width <= 0) return {};
  Cp437String out;
  if (offset < text.size()) out = Cp437String(text.substr(offset, static_cast<std::size_t>(width)));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

int interiorWidth(const Control& control) { return control.x2 - control.x1 - 1; }

bool isDigit(KeyCode key) { return key >= '0' && key <= '9'; }

constexpr int HINT_ROW = 24;

}  // namespace

bool isEditField(const Control& control) {
  return control.kind == ControlKind::CONTROL_EDIT || control.kind == ControlKind::CONTROL_NUMBER;
}

DialogEngine::DialogEngine(Screen& screen, WindowStack& windows, const DialogResource& resource)
    : screen_(screen), windows_(windows), resource_(resource) {}

void DialogEngine::openDialog(Dialog& dialog) {
  dialog.active = 1;
  // A dialog may open from inside a paint (the critical-error dialog): its interior must be
  // blanked whole, whatever piece was being repainted.
  screen_.setClip(FULL_SCREEN);
  // A dialog opened again before it was closed keeps its one window object: the stack may
  // still hold it.
  std::unique_ptr<DialogWindow>& window = openWindows_[&dialog];
  if (!window) window = std::make_unique<DialogWindow>(*this, dialog);
  window->savedHint = hintLine();
  windows_.pushWindow(ScreenRect{dialog.x1, dialog.y1, dialog.x2, dialog.y2}, window.get(), false);
}

void DialogEngine::DialogWindow::paint(const ScreenRect& rect) {
  engine_.screen_.setClip(rect);
  engine_.paintDialog(shown_);
}

void DialogEngine::drawDialogFrame(const Dialog& dialog, bool active) {
  screen_.drawFrameHidden(dialog.x1, dialog.y1, dialog.x2, dialog.y2,
                          screen_.attr(active ? ATTR_FRAME_ACTIVE : ATTR_FRAME_INACTIVE),
                          DOUBLE_FRAME, dialog.title);
}

void DialogEngine::paintDialog(Dialog& dialog) {
  current_ = &dialog;
  drawDialogFrame(dialog, dialog.active != 0);
  for (const Control& control : dialog.controls) drawControl(dialog, control, true);
  // The list comes after the controls so that a box laid under it cannot blank its lines.
  if (dialog.list) drawList(screen_, *dialog.list);
  if (dialog.focused && !isEditField(*dialog.focused))
    drawControlContent(dialog, *dialog.focused, ATTR_SELECTED);
  if (!dialog.active) return;
  const int enabled = focusableCount(dialog);
  if (enabled == 1) {
    if (dialog.focused && dialog.focused->kind == ControlKind::CONTROL_BUTTON)
      screen_.showHint(HINT_DIALOG_ESC);
    else
      screen_.showHint(dialog.list ? HINT_DIALOG_LIST : HINT_DIALOG_EXIT);
  } else if (enabled > 1) {
    screen_.showHint(dialog.list ? HINT_DIALOG_LIST_OPTIONS : HINT_DIALOG_OPTIONS);
  }
}

void DialogEngine::dialogActivate(Dialog& dialog, bool active) {
  dialog.active = active ? 1 : 0;
  drawDialogFrame(dialog, active);
}

void DialogEngine::closeDialog(Dialog& dialog) {
  dialog.active = 0;
  screen_.showHelp(nullptr);
  // Only the dialog's own window goes: closing one that is not on top would take another's.
  const auto open = openWindows_.find(&dialog);
  DialogWindow* window = open != openWindows_.end() ? open->second.get() : nullptr;
  const ScreenWindow* top = windows_.top();
  if (window && top && top->window == window) {
    windows_.popWindow();
    // The hint the dialog put on row 24 goes with it (showHint keeps no state to restore).
    if (window->savedHint) restoreHintLine(*window->savedHint);
  }
  if (window) {
    window->savedHint.reset();
    // Still on the stack, under another window: it must go on painting until popped.
    if (!windows_.holds(window)) openWindows_.erase(open);
  }
  if (current_ == &dialog) current_ = nullptr;
}

std::vector<Cell> DialogEngine::hintLine() const { return screen_.saveRow(HINT_ROW); }

void DialogEngine::restoreHintLine(const std::vector<Cell>& cells) { screen_.restoreRow(HINT_ROW, cells); }

void DialogEngine::closeAndFreeDialog(Dialog& dialog) {
  closeDialog(dialog);
  freeDialog(dialog);
}

Control* DialogEngine::findControl(Dialog& dialog, int id) {
  for (Control& control : dialog.controls)
    if (control.id == id) return &control;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void DialogEngine::drawControl(const Dialog& dialog, const Control& control, bool withBox) {
  const int X = dialog.x1;
  const int Y = dialog.y1;
  const int ax1 = X + control.x1, ay1 = Y + control.y1, ax2 = X + control.x2, ay2 = Y + control.y2;
  const int w = interiorWidth(control);
  switch (control.kind) {
    case ControlKind::CONTROL_BUTTON:
    case ControlKind::CONTROL_EDIT:
    case ControlKind::CONTROL_NUMBER:
      if (withBox) {
        screen_.fillRect(ax1, ay1, ax2, ay2, screen_.attr(ATTR_NORMAL));
        screen_.drawFrameHidden(ax1, ay1, ax2, ay2,
                                screen_.attr(control.enabled ? ATTR_FRAME_ACTIVE : ATTR_FRAME_INACTIVE),
                                SINGLE_FRAME, Cp437View());
      }
      break;
    case ControlKind::CONTROL_TEXT:
      break;
    default:
      return;  // kinds the engine does not know draw nothing
  }

  switch (control.kind) {
    case ControlKind::CONTROL_BUTTON: {
      if (w <= 0) return;
      const Cp437String label = fitted(control.text, 0, w);
      screen_.writeAt(label, ay1 + 1, ax1 + 1, screen_.attr(ATTR_ITEM));
      if (control.hotPos >= 2 && control.hotPos <= w && control.enabled) {
        screen_.writeAt(Cp437View(label).substr(control.hotPos - 1u, 1), ay1 + 1,
                        ax1 + control.hotPos, screen_.attr(ATTR_HOT_LETTER));
      }
      break;
    }
    case ControlKind::CONTROL_TEXT: {
      screen_.fillRect(ax1 + 1, ay1 + 1, ax2, ay2 - 1, screen_.attr(ATTR_NORMAL));
      const std::size_t piece = static_cast<std::size_t>(std::max(control.x2 - control.x1 + 1, 1));
      std::size_t offset = 0;
      for (int row = ay1 + 1; offset < control.text.size() && row < ay2; ++row, offset += piece)
        screen_.writeAt(Cp437View(control.text).substr(offset, piece), row, ax1 + 1,
                        screen_.attr(ATTR_NORMAL));
      break;
    }
    default:
      drawControlContent(dialog, control, ATTR_NORMAL);
      break;
  }
}

void DialogEngine::drawControlContent(const Dialog& dialog, const Control& control,
                                      std::size_t attr) {
  const int w = interiorWidth(control);
  std::size_t offset = 0;
  for (int row = control.y1 + 1; row <= control.y2 - 1 && w > 0; ++row) {
    screen_.writeAt(fitted(control.text, offset, w), dialog.y1 + row, dialog.x1 + control.x1 + 1,
                    screen_.attr(attr));
    offset += static_cast<std::size_t>(w);
  }
  showControlHelp(control);
}

void DialogEngine::showControlHelp(const Control& control) {
  if (!control.help) {
    screen_.showHelp(nullptr);
    return;
  }
  const auto key = std::make_pair(control.help->data(), control.help->size());
  auto it = helpTexts_.find(key);
  if (it == helpTexts_.end()) {
    it = helpTexts_.emplace(key, Cp437String(*control.help)).first;
  } else if (it->second != *control.help) {
    // A help text of a dialog built in code, from storage since reused: same object, so the
    // line must be redrawn on purpose.
    it->second = Cp437String(*control.help);
    screen_.showHelp(nullptr);
  }
  screen_.showHelp(&it->second);
}

// ---------------------------------------------------------------------------------------------
// Focus

void DialogEngine::moveFocus(Dialog& dialog, Control* control) {
  if (!control) return;
  if (dialog.focused) drawControl(dialog, *dialog.focused, false);
  drawControlContent(dialog, *control, ATTR_SELECTED);
  dialog.focused = control;
}

// The focus moves by left column alone; ties go to the control met first in list order.
Control* DialogEngine::nextControl(Dialog& dialog) {
  const Control* from = dialog.focused;
  Control* best = nullptr;
  for (Control& c : dialog.controls) {
    if (&c == from || !focusable(c)) continue;
    if ((!from || c.x1 > from->x1) && (!best || c.x1 < best->x1)) best = &c;
  }
  if (best) return best;
  for (Control& c : dialog.controls) {
    if (&c == from || !focusable(c)) continue;
    if (!best || c.x1 < best->x1) best = &c;
  }
  return best;
}

Control* DialogEngine::previousControl(Dialog& dialog) {
  const Control* from = dialog.focused;
  Control* best = nullptr;
  for (Control& c : dialog.controls) {
    if (&c == from || !focusable(c)) continue;
    if (from && c.x1 <= from->x1 && (!best || c.x1 > best->x1)) best = &c;
  }
  if (best) return best;
  for (Control& c : dialog.controls) {
    if (&c == from || !focusable(c)) continue;
    if (!best || c.x1 > best->x1) best = &c;
  }
  return best;
}

void DialogEngine::focusControl(Dialog& dialog, int id) {
  Control* control = findControl(dialog, id);
  if (!control) return;
  if (dialog.active)
    moveFocus(dialog, control);
  else
    dialog.focused = control;  // drawn when the dialog is painted
}

// ---------------------------------------------------------------------------------------------
// Running

int DialogEngine::runDialog(Dialog& dialog) {
  Dialog* const outer = current_;
  current_ = &dialog;
  int result = -1;

  if (!dialog.focused) {
    for (Control& c : dialog.controls) {
      if (focusable(c)) {
        moveFocus(dialog, &c);
        break;
      }
    }
  }
  if (dialog.focused) {
    Control* only = nullptr;
    if (focusableCount(dialog) == 1) {
      for (Control& c : dialog.controls)
        if (focusable(c)) only = &c;
    }
    if (only && isEditField(*only)) {
      result = only->id;
      if (editField(*only, dialog) == KEY_ESC) result = -1;
    } else {
      drawControlContent(dialog, *dialog.focused, ATTR_SELECTED);
      dialog.active = 1;
      drawDialogFrame(dialog, true);
      while (!dialogStep(dialog, result)) {
      }
    }
  }

  drawDialogFrame(dialog, false);
  screen_.showHelp(nullptr);
  current_ = outer ? outer : &dialog;
  return result;
}

bool DialogEngine::pollDialog(Dialog& dialog, int& result) {
  screen_.wakeWithin(0);
  return dialogStep(dialog, result);
}

bool DialogEngine::dialogStep(Dialog& dialog, int& result) {
  KeyCode key = screen_.getKey();
  if (key == KEY_NONE) key = dialogMouse(dialog);
  if (key == KEY_NONE) return false;

  switch (key) {
    case KEY_ESC:
      dialog.focused = nullptr;
      result = -1;
      return true;
    case KEY_ENTER:
      if (!dialog.focused) return false;
      if (isEditField(*dialog.focused)) {
        editField(*dialog.focused, dialog);  // its ending key is not used: the dialog goes on
        drawControlContent(dialog, *dialog.focused, ATTR_SELECTED);
        return false;
      }
      result = dialog.focused->id;
      return true;
    case KEY_SHIFT_TAB:
    case KEY_LEFT:
      moveFocus(dialog, previousControl(dialog));
      return false;
    case KEY_TAB:
    case KEY_SPACE:
    case KEY_RIGHT:
      moveFocus(dialog, nextControl(dialog));
      return false;
    default:
      break;
  }

  bool done = false;
  const char typed = cp437Upper(static_cast<char>(key));
  for (Control& c : dialog.controls) {
    if (c.kind != ControlKind::CONTROL_BUTTON || !focusable(c)) continue;
    const char hot = c.hotLetter();
    if (hot != '\0' && cp437Upper(hot) == typed) {
      moveFocus(dialog, &c);
      result = c.id;
      done = true;  // the last match in list order stands
    }
  }
  if (dialog.list && dialog.list->enabled) listKey(screen_, *dialog.list, key);
  return done;
}

KeyCode DialogEngine::dialogMouse(Dialog& dialog) {
  MousePosition position;
  int mode = LIST_MODE_SELECT;
  if (screen_.mousePressed(0, position)) {
    mode = LIST_MODE_SELECT;
  } else if (screen_.mousePressed(1, position)) {
    mode = LIST_MODE_CHOOSE;
  } else {
    if (dialog.list && screen_.mouseAnyButton())
      return listMouse(screen_, *dialog.list, LIST_MODE_SELECT, false, 0, 0);
    return KEY_NONE;
  }
  const int column = position.x / 8 + 1;
  const int row = position.y / 8 + 1;
  for (Control& c : dialog.controls) {
    if (!focusable(c)) continue;
    if (column >= dialog.x1 + c.x1 && column <= dialog.x1 + c.x2 && row >= dialog.y1 + c.y1 &&
        row <= dialog.y1 + c.y2) {
      moveFocus(dialog, &c);
      return mode == LIST_MODE_CHOOSE ? KEY_ENTER : KEY_NONE;
    }
  }
  if (dialog.list)
    return listMouse(screen_, *dialog.list, mode, true, (column - 1) * 8, (row - 1) * 8);
  return KEY_NONE;
}

int DialogEngine::runMessageDialog(Dialog& dialog) {
  const int group = (dialog.showFlags >> (4 * dialog.showCount)) & 15;
  int result = 0;
  if (group & 2) {
    openDialog(dialog);
    if (group & 1) screen_.beep();
    result = runDialog(dialog);
    closeDialog(dialog);
  } else if (group & 1) {
    screen_.beep();
  }
  if (dialog.showCount < 3) ++dialog.showCount;
  return result;
}

int DialogEngine::messageBox(int id) {
  Dialog dialog;
  buildDialog(id, dialog);
  const int result = runMessageDialog(dialog);
  freeDialog(dialog);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Changing controls of an open dialog

void DialogEngine::setControlText(Dialog& dialog, int id, Cp437View text) {
  Control* control = findControl(dialog, id);
  if (!control) return;
  control->text = Cp437String(text.substr(0, MAX_CONTROL_TEXT));
  if (!dialog.active) return;
  if (control == dialog.focused)
    drawControlContent(dialog, *control, ATTR_SELECTED);
  else
    drawControl(dialog, *control, false);
}

void DialogEngine::enableControl(Dialog& dialog, int id, bool enabled) {
  Control* control = findControl(dialog, id);
  if (!control) return;
  control->enabled = enabled && control->kind != ControlKind::CONTROL_TEXT ? 1 : 0;
  if (!dialog.active) return;
  drawControl(dialog, *control, true);
  // Still focused: keep showing it so, or the focus would be invisible.
  if (control == dialog.focused) drawControlContent(dialog, *control, ATTR_SELECTED);
}

void DialogEngine::showProgress(Dialog& dialog, int id, std::int32_t done, std::int32_t total) {
  screen_.showHint(HINT_WAIT);
  if (total <= 0) return;
  const Control* control = findControl(dialog, id);
  if (!control) return;
  const int d = std::max(control->x2 - control->x1, 0);
  const std::int64_t part = std::clamp<std::int64_t>(done, 0, total);
  const auto n = static_cast<std::size_t>(static_cast<std::int64_t>(d) * part / total);
  Cp437String bar(n, static_cast<char>(PROGRESS_BLOCK));
  bar.resize(static_cast<std::size_t>(d), ' ');
  setControlText(dialog, id, bar);
}

// ---------------------------------------------------------------------------------------------
// Editing

void DialogEngine::placeEditCursor(const Dialog& dialog, const Control& control, int pos,
                                   int capacity) {
  const int w = interiorWidth(control);
  if (pos > capacity) {
    screen_.hideCursor();
    return;
  }
  const int line = (pos - 1) / w;
  const int column = (pos - 1) % w + 1;
  screen_.setCursor(dialog.x1 + control.x1 + column, dialog.y1 + control.y1 + 1 + line);
  screen_.showCursor();
}

KeyCode DialogEngine::editField(Control& control, Dialog& dialog) {
  const int rows = control.y2 - control.y1 - 1;
  const int w = interiorWidth(control);
  if (rows <= 0 || w <= 0) return KEY_NONE;
  const int capacity = rows * w;
  const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(capacity), MAX_CONTROL_TEXT);
  const bool numeric = control.kind == ControlKind::CONTROL_NUMBER;

  // One record for every wrong key of this edit, so its schedule escalates.
  Dialog wrongKey;
  if (numeric) buildDialog(DIALOG_WRONG_KEY, wrongKey);

  Cp437String& text = control.text;
  drawControlContent(dialog, control, ATTR_NORMAL);
  int pos = static_cast<int>(text.size()) + 1;
  bool firstKey = true;
  placeEditCursor(dialog, control, pos, capacity);

  KeyCode key = KEY_NONE;
  do {
    key = screen_.getKey();
    if (key == KEY_NONE) continue;
    const int length = static_cast<int>(text.size());
    switch (key) {
      case KEY_BACKSPACE:
        if (pos >= 2) {
          --pos;
          text.erase(static_cast<std::size_t>(pos - 1), 1);
          drawControlContent(dialog, control, ATTR_NORMAL);
        }
        break;
      case KEY_UP:
        pos = pos > w ? pos - w : 1;
        break;
      case KEY_LEFT:
        if (pos > 1) --pos;
        break;
      case KEY_RIGHT:
        if (pos <= length) ++pos;
        break;
      case KEY_DOWN:
        pos = pos > length - w ? length + 1 : pos + w;
        break;
      case KEY_DEL:
        if (pos <= length) {
          text.erase(static_cast<std::size_t>(pos - 1), 1);
          drawControlContent(dialog, control, ATTR_NORMAL);
        }
        break;
      case KEY_ENTER:
        break;
      default: {
        if (firstKey) {  // typing at once replaces the old value; moving first keeps it
          text.clear();
          pos = 1;
        }
        if (numeric && key == ',') key = '.';
        const bool accepted = (!numeric && key >= 32 && key <= 253) || (numeric && isDigit(key)) ||
                              key == '.';
        if (text.size() < room && accepted) {
          text.insert(static_cast<std::size_t>(pos - 1), 1, static_cast<char>(key));
          ++pos;
        }
        if (numeric && !isDigit(key) && key != '.') {
          screen_.hideCursor();
          if (runMessageDialog(wrongKey) == -1) key = KEY_ESC;
        }
        drawControlContent(dialog, control, ATTR_NORMAL);
        break;
      }
    }
    firstKey = false;
    placeEditCursor(dialog, control, pos, capacity);
  } while (key != KEY_ENTER && key != KEY_ESC);

  if (key == KEY_ESC) text.clear();
  screen_.hideCursor();
  freeDialog(wrongKey);
  return key;
}

}  // namespace tv
