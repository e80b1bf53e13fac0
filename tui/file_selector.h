#pragma once
// The file selector: a dialog whose left third lists the matching files of the current
// directory (sorted), then its subdirectories ("..\" included, in directory order), then the
// roots of the available drives ("A:\", "C:\", ...). Choosing a directory or a drive moves
// there and lists it; " Saisir" lets the user type a name; a typed name that does not exist
// is refused (dialog 1003) or, when the caller allows it, offered for creation (dialog 1004).
// The directory and drive the user reaches stay current afterwards.
//
// askSaveName asks for the name of a file to write (dialog 1029) and warns before
// overwriting (dialog 1030).
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "tui/dialog.h"
#include "tui/errors.h"
#include "tui/list_box.h"

namespace tv {

// The selector templates, one per kind of file; they share one layout (buttons 1 " Ok",
// 3 " Saisir", 2 " Annuler"; static 11 the directory; control 12 the highlighted entry).
inline constexpr int DIALOG_SELECT_STOCK_FILE = 1001;
inline constexpr int DIALOG_SELECT_MINITEL_COMMAND = 1036;
inline constexpr int DIALOG_SELECT_PORTFOLIO = 1051;
inline constexpr int DIALOG_SELECT_FORMULA = 1081;
inline constexpr int DIALOG_FILE_NAME = 1002;     // "Entrer un nom de fichier :"
inline constexpr int DIALOG_NO_SUCH_FILE = 1003;  // "Ce fichier n'existe pas."
inline constexpr int DIALOG_CREATE_FILE = 1004;   // "... le créer ?" " Oui" 1 / " Non" 2
inline constexpr int DIALOG_SAVE_NAME = 1029;     // "Donner le nom du fichier :"
inline constexpr int DIALOG_OVERWRITE = 1030;     // "... l'écraser ?" " Oui" 1 / " Non" 2

inline constexpr int SELECTOR_OK = 1;
inline constexpr int SELECTOR_CANCEL = 2;
inline constexpr int SELECTOR_TYPE_NAME = 3;
inline constexpr int SELECTOR_DIRECTORY_TEXT = 11;
inline constexpr int SELECTOR_ENTRY = 12;
inline constexpr int SELECTOR_LIST_WIDTH = 21;  // columns x1 + 1 ... x1 + 21 of the frame

// Appends "." and ext when the file name (the path's last component) has no extension; a
// ".." pair is not an extension, so "..\DATA" becomes "..\DATA.BRS" (platform/dos_names.h).
void addDefaultExtension(Cp437String& name, Cp437View ext);

class FileSelector {
 public:
  FileSelector(DialogEngine& engine, ErrorReporter& errors, DosFileSystem& files,
               ListItems& items);
  FileSelector(const FileSelector&) = delete;
  FileSelector& operator=(const FileSelector&) = delete;

  // Runs selector templateId for files "*.ext". On entry create says whether a missing file
  // may be named; on return whether the user agreed to create it. True with name the full
  // path, or false with name empty.
  bool selectFile(int templateId, Cp437String& name, bool& create, Cp437View ext);
  // Asks for the name of a file to write; true with name the full path.
  bool askSaveName(Cp437String& name, Cp437View ext);

  // True when the path's attributes can be read (a directory counts).
  bool fileExists(Cp437View path);
  // Drive 1 = A:. A: always; B: when the drive table has it; C: and up when the drive table
  // has them and they answer (not probed under "/D").
  bool driveExists(int drive);

  // The entries a pass of the selector lists in the current directory (filesToo false: the
  // drives only, after an abandoned directory change).
  void listEntries(Cp437View ext, bool filesToo);

 private:
  DialogEngine& engine_;
  ErrorReporter& errors_;
  DosFileSystem& files_;
  ListItems& items_;
  Dialog dialog_;
  ListBox list_;
};

}  // namespace tv
