// The critical-error handler runs from inside a DosFileSystem call, in the middle of whatever
// the program was doing (a window being painted, a list being filled): it uses only the
// dialog engine, puts back the clip rectangle it found, and makes no file call itself.
#include "tui/errors.h"

#include <utility>

namespace tv {

using namespace tv::literals;

namespace {

char driveOf(Cp437View fullPath) {
  if (fullPath.size() >= 2 && fullPath[1] == ':') return cp437Upper(fullPath[0]);
  return '\0';
}

}  // namespace

Cp437String shortName(Cp437View path) {
  const std::size_t split = path.find_last_of(Cp437View("\\:"));
  if (split == Cp437View::npos) return Cp437String(path);
  return Cp437String(path.substr(0, std::min<std::size_t>(2, split + 1))) +
         Cp437String(path.substr(split + 1));
}

ErrorReporter::ErrorReporter(DialogEngine& engine, DosFileSystem& files)
    : engine_(engine), files_(files) {}

ErrorReporter::~ErrorReporter() {
  if (installed_) files_.setCriticalErrorHook(nullptr);  // the hook points at this object
}

void ErrorReporter::installHook() {
  files_.setCriticalErrorHook(
      [this](const CriticalError& error) { return onHostCriticalError(error); });
}

void ErrorReporter::installErrorHandling(bool noDriveProbe) {
  installHook();
  installed_ = true;
  abortRequested_ = false;
  errorCount_ = 0;
  noDriveProbe_ = noDriveProbe;
}

void ErrorReporter::reportError(ErrorCode code) {
  Cp437String message = errorMessage(code);
  if (message.empty()) return;
  Dialog box;
  engine_.buildDialog(DIALOG_ERROR, box);
  if (code == 255) box.title.clear();  // "Control-Break : Fin du programme" stands alone
  const int width = box.x2 - box.x1;
  if (static_cast<int>(message.size()) < width)
    message.insert(0, static_cast<std::size_t>((width - static_cast<int>(message.size())) / 2), ' ');
  engine_.setControlText(box, 12, message);
  engine_.screen().flushKeys();
  engine_.runMessageDialog(box);
  freeDialog(box);
}

bool ErrorReporter::reportIfError(ErrorCode code) {
  if (code == OK) return false;
  ++errorCount_;
  reportError(code);
  return true;
}

CriticalAnswer ErrorReporter::onHostCriticalError(const CriticalError& error) {
  CriticalErrorInfo info;
  info.diskError = true;
  info.drive = error.drive;
  info.code = criticalCodeOf(static_cast<ErrorCode>(error.dosError));
  return criticalError(info);
}

CriticalAnswer ErrorReporter::criticalError(const CriticalErrorInfo& info) {
  Screen& screen = engine_.screen();
  const ScreenRect clip = screen.clip();

  Dialog box;
  initDialog(box, DIALOG_CRITICAL, 15, 7, 66, 16, 0x3333);
  addControl(box, CRITICAL_ABANDON, 3, 6, 16, 8, ControlKind::CONTROL_BUTTON, " Abandonner ",
             std::nullopt, 1);
  addControl(box, CRITICAL_IGNORE, 36, 6, 48, 8, ControlKind::CONTROL_BUTTON, "  Ignorer ",
             std::nullopt, 2);
  addControl(box, CRITICAL_RETRY, 19, 6, 33, 8, ControlKind::CONTROL_BUTTON, " Recommencer ",
             std::nullopt, 1);
  if (info.diskError) {
    Cp437String where = "Erreur critique sur le disque ";
    where += cp437Upper(info.drive);
    where += " :";
    addControl(box, 10, 5, 1, 48, 3, ControlKind::CONTROL_TEXT, where, std::nullopt, 0);
    addControl(box, 11, 5, 3, 48, 5, ControlKind::CONTROL_TEXT, criticalErrorMessage(info.code),
               std::nullopt, 0);
  } else if (info.characterDevice) {
    Cp437String name = info.deviceName.substr(0, 8);
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    name = name.substr(0, 7);
    addControl(box, 10, 5, 1, 48, 3, ControlKind::CONTROL_TEXT,
               "Erreur critique sur le périphérique "_cp + name, std::nullopt, 0);
  } else {
    addControl(box, 10, 5, 1, 48, 3, ControlKind::CONTROL_TEXT, "Erreur critique sur un disque :",
               std::nullopt, 0);
    addControl(box, 11, 5, 3, 48, 5, ControlKind::CONTROL_TEXT,
               criticalErrorMessage(CRITICAL_BAD_ALLOCATION_TABLE), std::nullopt, 0);
  }

  const int answer = engine_.runMessageDialog(box);
  freeDialog(box);
  screen.setClip(clip);

  switch (answer) {
    case CRITICAL_RETRY: return CriticalAnswer::RETRY;
    case CRITICAL_IGNORE: return CriticalAnswer::IGNORE;
    default:
      // " Abandonner ", and Esc, which chose none of the three: give up the operation.
      abortRequested_ = true;
      return CriticalAnswer::ABANDON;
  }
}

ErrorCode ErrorReporter::checkedIoResult(ErrorCode result) {
  if (abortRequested_) {
    abortRequested_ = false;
    return ERR_ABANDONED;
  }
  return result;
}

bool ErrorReporter::probeDrive(char letter) {
  bool critical = false;
  files_.setCriticalErrorHook([&critical](const CriticalError&) {
    critical = true;
    return CriticalAnswer::IGNORE;
  });
  std::uint64_t bytes = 0;
  const ErrorCode result = files_.freeSpace(letter, bytes);
  if (installed_)
    installHook();
  else
    files_.setCriticalErrorHook(nullptr);
  return !critical && result == OK;
}

ErrorCode ErrorReporter::openFile(RecordFile& file, std::uint16_t recordSize, Cp437View path,
                                  OpenMode mode) {
  const Cp437String full = files_.fullPath(path);
  const char drive = driveOf(full);
  for (;;) {
    abortRequested_ = false;  // only an abandon during this very call counts
    DosHandle handle = 0;
    const ErrorCode result = checkedIoResult(files_.open(path, mode, handle));
    if (result == OK) {
      file.handle = handle;
      file.recordSize = recordSize == 0 ? 1 : recordSize;
      file.path = full;
      return OK;
    }
    if (result != DOS_FILE_NOT_FOUND || (drive != 'A' && drive != 'B')) return result;

    Dialog prompt;
    engine_.buildDialog(DIALOG_DISKETTE, prompt);
    engine_.setControlText(prompt, 20, shortName(full));
    engine_.setControlText(prompt, 21, Cp437String(1, drive));
    const int answer = engine_.runMessageDialog(prompt);
    freeDialog(prompt);
    if (answer == 2) return ERR_ABANDONED;  // " Annuler"; " Ok" or Esc try again
  }
}

ErrorCode ErrorReporter::createFile(RecordFile& file, std::uint16_t recordSize, Cp437View path) {
  abortRequested_ = false;
  DosHandle handle = 0;
  const ErrorCode result = checkedIoResult(files_.create(path, handle));
  if (result != OK) return result;
  file.handle = handle;
  file.recordSize = recordSize == 0 ? 1 : recordSize;
  file.path = files_.fullPath(path);
  return OK;
}

ErrorCode ErrorReporter::readBlock(RecordFile& file, void* buffer, std::size_t records) {
  abortRequested_ = false;
  const std::size_t count = records * file.recordSize;
  std::size_t done = 0;
  const ErrorCode result = checkedIoResult(files_.read(file.handle, buffer, count, done));
  if (result != OK) return result;
  return done < count ? DOS_READ_PAST_END : OK;
}

ErrorCode ErrorReporter::writeBlock(RecordFile& file, const void* buffer, std::size_t records) {
  abortRequested_ = false;
  const std::size_t count = records * file.recordSize;
  std::size_t done = 0;
  const ErrorCode result = checkedIoResult(files_.write(file.handle, buffer, count, done));
  if (result != OK) return result;
  return done < count ? DOS_DISK_FULL : OK;
}

ErrorCode ErrorReporter::closeFile(RecordFile& file) {
  abortRequested_ = false;
  const ErrorCode result = checkedIoResult(files_.close(file.handle));
  file.handle = 0;
  return result;
}

}  // namespace tv
