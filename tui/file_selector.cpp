// One pass of the selector lists the current directory and runs the dialog; the answer then
// either moves to another directory or drive (and the next pass lists it), or names a file.
// Every file-system call goes through the error reporter's result check, so an operation
// abandoned in the critical-error dialog comes back as -200 and the flag is not left set.
#include "tui/file_selector.h"

#include <utility>
#include <vector>

#include "platform/dos_names.h"

namespace tv {

using namespace tv::literals;

namespace {

constexpr int LAST_DRIVE = 26;

bool hasWildcards(Cp437View name) { return name.find_first_of(Cp437View("*?")) != Cp437View::npos; }

}  // namespace

void addDefaultExtension(Cp437String& name, Cp437View ext) { name = withDefaultExtension(name, ext); }

FileSelector::FileSelector(DialogEngine& engine, ErrorReporter& errors, DosFileSystem& files,
                           ListItems& items)
    : engine_(engine), errors_(errors), files_(files), items_(items) {}

bool FileSelector::fileExists(Cp437View path) {
  std::uint8_t attributes = 0;
  return errors_.checkedIoResult(files_.getAttributes(path, attributes)) == OK;
}

bool FileSelector::driveExists(int drive) {
  if (drive == 1) return true;  // there is always a first diskette drive
  if (drive < 1 || drive > LAST_DRIVE) return false;
  const char letter = static_cast<char>('A' + drive - 1);
  if (!files_.driveExists(letter)) return false;
  if (drive == 2 || errors_.noDriveProbe()) return true;
  return errors_.probeDrive(letter);
}

void FileSelector::listEntries(Cp437View ext, bool filesToo) {
  items_.clearListItems();
  if (filesToo) {
    std::vector<Cp437String> found;
    std::vector<Cp437String> directories;
    DosFindData data;
    ErrorCode result = errors_.checkedIoResult(files_.findFirst("*."_cp + Cp437String(ext), 0, data));
    while (result == OK) {
      found.push_back(data.name);
      result = errors_.checkedIoResult(files_.findNext(data));
    }
    bool abandoned = result == ERR_ABANDONED;
    if (!abandoned) {
      result = errors_.checkedIoResult(files_.findFirst("*.*", ATTR_DIRECTORY, data));
      while (result == OK) {
        if (data.attributes == ATTR_DIRECTORY && data.name != ".") directories.push_back(data.name + "\\");
        result = errors_.checkedIoResult(files_.findNext(data));
      }
      abandoned = result == ERR_ABANDONED;
    }
    if (!abandoned) {
      sortStrings(found, static_cast<int>(found.size()), stringLess);
      for (const Cp437String& name : found) items_.addListItem(name);
      for (const Cp437String& name : directories) items_.addListItem(name);
    }
  }
  for (int drive = 1; drive <= LAST_DRIVE; ++drive) {
    if (!driveExists(drive)) continue;
    Cp437String root(1, static_cast<char>('A' + drive - 1));
    root += ":\\";
    items_.addListItem(root);
  }
}

bool FileSelector::selectFile(int templateId, Cp437String& name, bool& create, Cp437View ext) {
  Screen& screen = engine_.screen();
  const std::vector<Cell> hint = engine_.hintLine();  // what the caller showed, for the end
  screen.showHint(HINT_WAIT);
  engine_.buildDialog(templateId, dialog_);
  if (Control* entry = DialogEngine::findControl(dialog_, SELECTOR_ENTRY)) entry->enabled = 0;
  items_.clearListItems();
  initList(list_, dialog_.x1 + 1, dialog_.y1, dialog_.x1 + SELECTOR_LIST_WIDTH, dialog_.y2,
           items_.items());
  dialog_.list = &list_;
  Dialog question;
  engine_.buildDialog(create ? DIALOG_CREATE_FILE : DIALOG_NO_SUCH_FILE, question);
  create = false;
  bool first = true;
  bool filesToo = true;
  bool done = false;
  name.clear();

  while (!done) {
    listEntries(ext, filesToo);
    filesToo = true;
    setListPosition(list_, 1, 1);
    list_.onSelect = [this](ListBox& list, int selected) {
      if (list.items && selected >= 1 && static_cast<std::size_t>(selected) <= list.items->size())
        engine_.setControlText(dialog_, SELECTOR_ENTRY, (*list.items)[static_cast<std::size_t>(selected - 1)]);
    };
    const char drive = files_.currentDrive();
    Cp437String where = "Répertoire "_cp;
    where += drive;
    where += ':';
    where += files_.currentDirectory(drive);
    engine_.setControlText(dialog_, SELECTOR_DIRECTORY_TEXT, where);
    if (first) {
      engine_.openDialog(dialog_);
      first = false;
    } else {
      screen.setClip(FULL_SCREEN);
      engine_.paintDialog(dialog_);
    }

    int answer = engine_.runDialog(dialog_);
    const Control* entry = DialogEngine::findControl(dialog_, SELECTOR_ENTRY);
    name = entry ? entry->text : Cp437String();

    if (answer == SELECTOR_TYPE_NAME) {
      Dialog typing;
      engine_.buildDialog(DIALOG_FILE_NAME, typing);
      engine_.openDialog(typing);
      const int typed = engine_.runDialog(typing);
      const Control* field = DialogEngine::findControl(typing, SELECTOR_ENTRY);
      const Cp437String text = field ? field->text : Cp437String();
      engine_.closeAndFreeDialog(typing);
      engine_.setControlText(dialog_, SELECTOR_ENTRY, text);
      engine_.focusControl(dialog_, SELECTOR_OK);
      if (typed == -1) {
        answer = 0;
      } else {
        answer = SELECTOR_OK;
        name = text;
      }
    }

    if (answer == SELECTOR_OK && !name.empty()) {
      Cp437String target = name;
      if (target.size() > 1 && target.back() == '\\') target.pop_back();
      // A directory or a drive: the next pass lists it. The name is tried as the DOS run time
      // resolves it (relative to the current directory, or with its own drive).
      const char previousDrive = files_.currentDrive();
      const Cp437String previousDirectory = files_.currentDirectory(previousDrive);
      const ErrorCode moved = errors_.checkedIoResult(files_.changeDirectory(target));
      if (moved == OK) continue;
      if (moved == ERR_ABANDONED) {
        Cp437String back(1, previousDrive);
        back += ':';
        back += previousDirectory;
        errors_.checkedIoResult(files_.changeDirectory(back));
        name.clear();
        engine_.setControlText(dialog_, SELECTOR_ENTRY, Cp437View());
        filesToo = false;
        continue;
      }
      // A file. A pattern names no file: the list is shown again.
      if (hasWildcards(target)) continue;
      addDefaultExtension(target, ext);
      const Cp437String full = files_.fullPath(target);
      DosFindData data;
      const ErrorCode found = errors_.checkedIoResult(files_.findFirst(full, ATTR_DIRECTORY, data));
      if (found == OK) {
        name = full;
        done = true;
      } else if (found == DOS_FILE_NOT_FOUND || found == DOS_NO_MORE_FILES) {
        if (engine_.runMessageDialog(question) == 1) {
          name = full;
          create = true;
          done = true;
        }
      }
    } else if (answer == SELECTOR_CANCEL || answer == -1) {
      name.clear();
      done = true;
    }
  }

  engine_.closeDialog(dialog_);
  engine_.restoreHintLine(hint);
  bool chosen = false;
  if (!name.empty()) {
    name = files_.fullPath(name);
    chosen = true;
  }
  items_.freeListItems();
  dialog_.list = nullptr;
  list_.onSelect = nullptr;
  freeDialog(dialog_);
  freeDialog(question);
  return chosen;
}

bool FileSelector::askSaveName(Cp437String& name, Cp437View ext) {
  Dialog box;
  engine_.buildDialog(DIALOG_SAVE_NAME, box);
  engine_.openDialog(box);
  bool accepted = false;
  for (;;) {
    if (engine_.runDialog(box) == -1) {
      if (!name.empty()) name = files_.fullPath(name);
      break;
    }
    const Control* field = DialogEngine::findControl(box, 1);
    Cp437String typed = field ? field->text : Cp437String();
    // An empty name or a pattern would make a file called ".BRS" or "*.BRS".
    if (typed.empty() || hasWildcards(typed)) {
      errors_.reportError(-7);
      continue;
    }
    addDefaultExtension(typed, ext);
    std::uint8_t attributes = 0;
    const ErrorCode result = errors_.checkedIoResult(files_.getAttributes(typed, attributes));
    if (result == ERR_ABANDONED) break;
    if (result == DOS_FILE_NOT_FOUND) {
      name = files_.fullPath(typed);
      accepted = true;
      break;
    }
    if (result != OK) {
      errors_.reportError(result);
      continue;
    }
    if (attributes & (ATTR_VOLUME | ATTR_DIRECTORY)) {
      errors_.reportError(-7);  // "Nom de fichier incorrect"
      continue;
    }
    if (engine_.messageBox(DIALOG_OVERWRITE) == 1) {
      name = files_.fullPath(typed);
      accepted = true;
      break;
    }
  }
  engine_.closeAndFreeDialog(box);
  return accepted;
}

}  // namespace tv
