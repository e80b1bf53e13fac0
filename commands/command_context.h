#pragma once
// What every subsystem's user commands work with, whatever the subsystem: the dialog engine,
// the error box, the file selector, the shared list store, the DOS files, the window stack,
// the screen with its keyboard and mouse, and the clock for waits and time-outs. The shell
// makes one and hands it to each subsystem's commands (`<subsystem>/commands/`).
//
// Only services shared by all commands belong here, never a subsystem's own state: the store,
// the portfolio, the chart's settings or the serial line are passed by the shell to the
// subsystem's commands beside this context, so that whatever one subsystem's commands take
// from another shows in their constructor.
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "tui/dialog.h"
#include "tui/errors.h"
#include "tui/file_selector.h"
#include "tui/list_box.h"
#include "tui/screen.h"
#include "tui/window_stack.h"

namespace tv {

struct CommandContext {
  DialogEngine& dialogs;
  ErrorReporter& errors;
  FileSelector& selector;
  ListItems& listItems;  // the 1000 lines every list box of a command draws from
  DosFileSystem& files;
  WindowStack& windows;
  Screen& screen;
  Clock& clock;
};

}  // namespace tv
