#pragma once
// Error reporting: every ErrorCode has a fixed French message (messages/error_codes.h) shown
// in the error box (dialog 1000); 0 and -200 (the user abandoned) show nothing. The critical-error handler, installed
// on the DOS file system for the whole run, asks "Abandonner / Ignorer / Recommencer" in
// dialog 2000 from inside the failing file operation; abandoning makes that operation return
// -200, which every caller treats as a silent stop. The record-file wrappers return
// ErrorCodes and, on the diskette drives A: and B:, ask for the diskette when a file is
// missing.
#include <cstddef>
#include <cstdint>

#include "messages/error_codes.h"  // the codes and their texts
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/error_code.h"
#include "tui/dialog.h"

namespace tv {

inline constexpr int DIALOG_ERROR = 1000;
inline constexpr int DIALOG_DISKETTE = 1047;
inline constexpr int DIALOG_CRITICAL = 2000;  // built in code, not in the resource

// Button ids of the critical-error dialog.
inline constexpr int CRITICAL_RETRY = 1;
inline constexpr int CRITICAL_ABANDON = 2;
inline constexpr int CRITICAL_IGNORE = 3;

// "C:" and the file name of a path ("C:\DATA\COTES.BRS" -> "C:COTES.BRS"), for display.
Cp437String shortName(Cp437View path);

// What DOS tells the critical-error handler: a disk error on a drive, or an error on a
// device (a character device such as PRN, or a block device whose allocation table is bad).
struct CriticalErrorInfo {
  bool diskError = true;         // bit 7 of AH clear
  char drive = 'A';              // for disk errors
  int code = 0;                  // the critical error code (low byte of DI)
  bool characterDevice = false;  // bit 15 of the device attribute word
  Cp437String deviceName;        // the driver header's 8-byte name field
};

// A file of fixed-size records opened through the wrappers below.
struct RecordFile {
  DosHandle handle = 0;
  std::uint16_t recordSize = 1;
  Cp437String path;
};

class ErrorReporter {
 public:
  ErrorReporter(DialogEngine& engine, DosFileSystem& files);
  ErrorReporter(const ErrorReporter&) = delete;
  ErrorReporter& operator=(const ErrorReporter&) = delete;
  ~ErrorReporter();

  // Start-up, after the screen: the critical-error handler goes onto the file system for the
  // whole run; the counters start at 0; noDriveProbe is the "/D" switch
  // (CommandLine::noDriveProbing).
  void installErrorHandling(bool noDriveProbe);
  bool noDriveProbe() const { return noDriveProbe_; }

  // The error box for code (none for 0 and -200); code 255's box has no title.
  void reportError(ErrorCode code);
  // False for 0; otherwise counts the code, reports it and answers true (-200 included).
  bool reportIfError(ErrorCode code);
  int errorCount() const { return errorCount_; }
  void setErrorCount(int count) { errorCount_ = count; }
  // At the end of the run: the message of the exit code (run-time errors, Ctrl-Break).
  void reportExit(int exitCode) { reportError(static_cast<ErrorCode>(exitCode)); }

  // The handler DOS calls: runs dialog 2000 and answers. Abandoning (or Esc) sets
  // abortRequested, so the next checkedIoResult gives -200.
  CriticalAnswer criticalError(const CriticalErrorInfo& info);
  bool abortRequested() const { return abortRequested_; }
  // result, or -200 (once) when the user abandoned meanwhile.
  ErrorCode checkedIoResult(ErrorCode result);

  // True when the drive answers without a critical error; asked with a handler that only
  // records the error, so no dialog appears.
  bool probeDrive(char letter);

  // Record files. openFile opens an existing file for reading and writing; on A: and B: a
  // missing file brings the diskette prompt (dialog 1047) until it is found or the user
  // cancels (-200).
  ErrorCode openFile(RecordFile& file, std::uint16_t recordSize, Cp437View path,
                     OpenMode mode = OpenMode::READ_WRITE);
  ErrorCode createFile(RecordFile& file, std::uint16_t recordSize, Cp437View path);
  // Whole records; a short transfer is 100 (read) or 101 (write).
  ErrorCode readBlock(RecordFile& file, void* buffer, std::size_t records);
  ErrorCode writeBlock(RecordFile& file, const void* buffer, std::size_t records);
  ErrorCode closeFile(RecordFile& file);

  DialogEngine& engine() { return engine_; }
  DosFileSystem& files() { return files_; }

 private:
  CriticalAnswer onHostCriticalError(const CriticalError& error);
  void installHook();

  DialogEngine& engine_;
  DosFileSystem& files_;
  bool installed_ = false;
  bool noDriveProbe_ = false;
  bool abortRequested_ = false;
  int errorCount_ = 0;
};

}  // namespace tv
