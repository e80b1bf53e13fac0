#pragma once
// DOS files and drives on DOS paths ("C:\DATA\COTES.BRS") over a table of host directories.
// Names resolve case-insensitively beneath a drive's root: ".." never leaves it, and a link
// that leads out of it is refused (DOS 5), as is anything but a regular file. Host errors
// become DOS error numbers; media and device faults first go through the critical-error
// hook, which answers retry, ignore or abandon. Tests inject faults on real temporary directories.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/error_code.h"

namespace tv {

using DosHandle = int;  // 0 is never a valid handle

enum class OpenMode : std::uint8_t { READ, WRITE, READ_WRITE };
enum class SeekFrom : std::uint8_t { START, CURRENT, END };

// DOS file attribute bits.
inline constexpr std::uint8_t ATTR_READ_ONLY = 0x01;
inline constexpr std::uint8_t ATTR_HIDDEN = 0x02;
inline constexpr std::uint8_t ATTR_SYSTEM = 0x04;
inline constexpr std::uint8_t ATTR_VOLUME = 0x08;
inline constexpr std::uint8_t ATTR_DIRECTORY = 0x10;
inline constexpr std::uint8_t ATTR_ARCHIVE = 0x20;

struct DosFindData {
  Cp437String name;  // as on the host, code page 437
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  std::uint16_t dosDate = 0;
  std::uint16_t dosTime = 0;
  // search state
  std::vector<DosFindData> pending;
};

// What the critical-error handler is told and what it answers (DOS interrupt 24h).
struct CriticalError {
  char drive = 'C';
  bool writing = false;
  int dosError = 0;  // DOS_WRITE_PROTECTED, DOS_DRIVE_NOT_READY, DOS_READ_FAULT, ...
  // The critical error code DOS gives the handler (0 write protected, 2 not ready, 10 write
  // fault, 11 read fault, 12 general failure, ...).
  int criticalCode() const { return dosError - DOS_WRITE_PROTECTED; }
};
enum class CriticalAnswer : std::uint8_t { IGNORE, RETRY, ABANDON };
using CriticalErrorHook = std::function<CriticalAnswer(const CriticalError&)>;

// A fault injected into the n-th call of an operation (counted from the injection).
// FIND is findFirst and findNext, ATTRIBUTES get and set, DIRECTORY change, make and remove
// directories and drive information (freeSpace).
enum class FileOp : std::uint8_t {
  OPEN,
  CREATE,
  READ,
  WRITE,
  SEEK,
  CLOSE,
  FIND,
  ATTRIBUTES,
  REMOVE,
  RENAME,
  DIRECTORY,
  COMMIT,
};
inline constexpr std::size_t FILE_OP_COUNT = 12;
static_assert(static_cast<std::size_t>(FileOp::COMMIT) + 1 == FILE_OP_COUNT);

class DosFileSystem {
 public:
  DosFileSystem();
  ~DosFileSystem();
  DosFileSystem(const DosFileSystem&) = delete;
  DosFileSystem& operator=(const DosFileSystem&) = delete;

  // Drive table: letter -> host directory. C: is the start directory unless set otherwise.
  void mapDrive(char letter, std::string hostDirectory);
  bool driveExists(char letter) const;
  std::vector<char> drives() const;
  char currentDrive() const;
  ErrorCode setCurrentDrive(char letter);
  // Current directory of a drive, as "\DATA" (no drive letter, backslash-rooted).
  Cp437String currentDirectory(char letter) const;
  // As the run time's ChDir: a path with a drive letter also makes that drive current, and a
  // bare "A:" only selects the drive (after checking that it answers).
  ErrorCode changeDirectory(Cp437View path);

  // Full DOS path ("C:\DATA\COTES.BRS") of a possibly relative path, upper case not forced.
  Cp437String fullPath(Cp437View path) const;
  // The host path a DOS path resolves to (existing names matched case-insensitively), or
  // nothing when it leaves the drive table or a link on the way leads out of its drive.
  std::optional<std::string> hostPath(Cp437View path) const;
  // The DOS path of a host path under one of the drives, or nothing.
  std::optional<Cp437String> dosPathOf(const std::string& hostPath) const;

  ErrorCode open(Cp437View path, OpenMode mode, DosHandle& handle);
  ErrorCode create(Cp437View path, DosHandle& handle);  // truncates an existing file
  // Short reads are not errors: `done` tells how many bytes moved. A write of 0 bytes ends
  // the file at the current position, as on DOS; a full disk is DOS_DISK_FULL with `done`
  // telling what was written.
  ErrorCode read(DosHandle handle, void* buffer, std::size_t count, std::size_t& done);
  ErrorCode write(DosHandle handle, const void* buffer, std::size_t count, std::size_t& done);
  ErrorCode seek(DosHandle handle, std::int64_t offset, SeekFrom from, std::uint32_t& position);
  ErrorCode close(DosHandle handle);
  // DOS's "commit file": what was written is on the medium when it returns (fsync).
  ErrorCode commit(DosHandle handle);
  ErrorCode fileSize(DosHandle handle, std::uint32_t& size);

  ErrorCode remove(Cp437View path);
  ErrorCode rename(Cp437View from, Cp437View to);
  ErrorCode getAttributes(Cp437View path, std::uint8_t& attributes);
  ErrorCode setAttributes(Cp437View path, std::uint8_t attributes);
  ErrorCode makeDirectory(Cp437View path);
  ErrorCode removeDirectory(Cp437View path);
  bool exists(Cp437View path) const;

  // Find first/next over a pattern with * and ? in the last component ("C:\DATA\*.BRS");
  // attributes select directories/hidden as DOS does. DOS_NO_MORE_FILES ends the search.
  ErrorCode findFirst(Cp437View pattern, std::uint8_t attributes, DosFindData& data);
  ErrorCode findNext(DosFindData& data);

  ErrorCode freeSpace(char drive, std::uint64_t& bytes) const;

  void setCriticalErrorHook(CriticalErrorHook hook);
  // The hook in force, so that a drive probe can put its own in place and restore it.
  const CriticalErrorHook& criticalErrorHook() const;

  // Without a hook a critical error returns its DOS number. With one: RETRY runs the call
  // again, ABANDON returns ERR_ABANDONED, IGNORE returns OK from calls that hand nothing back
  // (read and write then tell in `done` what really moved, usually 0) and the DOS number from
  // those that must (open, create, seek, findFirst, findNext, getAttributes,
  // changeDirectory, freeSpace).
  // Unmapped A: and B: are empty diskette drives: "not ready". exists() never asks the hook.
  // Tests: the n-th call (1 = the next one) of op fails with error (a media fault such as
  // DOS_WRITE_FAULT goes through the critical-error hook like a real one). The injected
  // fault replaces the call: nothing happens on the host, and a retry runs the real call.
  void injectFault(FileOp op, int nth, ErrorCode error);
  void clearFaults();
  // Number of calls per operation since the last reset (benchmarks count file operations).
  std::uint64_t operationCount(FileOp op) const;
  void resetOperationCounts();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace tv
