#pragma once
#include <cstdint>

namespace tv {
// 0 success, negative the program's own errors, positive DOS and run-time error numbers,
// -200 the user abandoned (no message).
using ErrorCode = std::int16_t;
inline constexpr ErrorCode OK = 0;
inline constexpr ErrorCode ERR_ABANDONED = -200;

// DOS error numbers the host maps its errors to.
inline constexpr ErrorCode DOS_INVALID_FUNCTION = 1;
inline constexpr ErrorCode DOS_FILE_NOT_FOUND = 2;
inline constexpr ErrorCode DOS_PATH_NOT_FOUND = 3;
inline constexpr ErrorCode DOS_TOO_MANY_FILES = 4;
inline constexpr ErrorCode DOS_ACCESS_DENIED = 5;
inline constexpr ErrorCode DOS_INVALID_HANDLE = 6;
inline constexpr ErrorCode DOS_NOT_ENOUGH_MEMORY = 8;
inline constexpr ErrorCode DOS_INVALID_DRIVE = 15;
inline constexpr ErrorCode DOS_CURRENT_DIRECTORY = 16;  // cannot remove the current directory
inline constexpr ErrorCode DOS_NOT_SAME_DEVICE = 17;
inline constexpr ErrorCode DOS_NO_MORE_FILES = 18;
inline constexpr ErrorCode DOS_WRITE_PROTECTED = 19;
inline constexpr ErrorCode DOS_UNKNOWN_UNIT = 20;
inline constexpr ErrorCode DOS_DRIVE_NOT_READY = 21;
inline constexpr ErrorCode DOS_UNKNOWN_MEDIA = 26;
inline constexpr ErrorCode DOS_READ_FAULT = 30;
inline constexpr ErrorCode DOS_WRITE_FAULT = 29;
inline constexpr ErrorCode DOS_GENERAL_FAILURE = 31;
inline constexpr ErrorCode DOS_DISK_FULL = 101;      // Turbo Pascal's "disk write error"
inline constexpr ErrorCode DOS_READ_PAST_END = 100;  // Turbo Pascal's "disk read error"
// DOS errors 19-31 are the critical (media and device) errors that go to the critical-error
// handler before the program sees them.
constexpr bool isCriticalError(ErrorCode code) {
  return code >= DOS_WRITE_PROTECTED && code <= DOS_GENERAL_FAILURE;
}
}  // namespace tv
