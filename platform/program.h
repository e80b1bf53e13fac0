#pragma once
// Running another program and waiting for it, as DOS's program execution service does: the
// answer is either the program's exit code or the DOS error that kept it from starting.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_code.h"

namespace tv {

inline constexpr ErrorCode DOS_INVALID_FORMAT = 11;

// Runs the program at hostPath with the given parameters (argv[1] ...) in the current
// directory and waits for its end. OK and its exit code (255 when Ctrl-C/Ctrl-Break ended it,
// 128 + the signal for other signals), or the DOS exec error: DOS_FILE_NOT_FOUND,
// DOS_ACCESS_DENIED, DOS_NOT_ENOUGH_MEMORY, DOS_TOO_MANY_FILES, DOS_INVALID_FORMAT, or
// DOS_GENERAL_FAILURE for anything else. Meanwhile Ctrl-C belongs to the child alone.
ErrorCode runProgram(const std::string& hostPath, const std::vector<std::string>& parameters,
                     int& exitCode);

// The directory holding the running executable; empty when it cannot be told.
std::string executableDirectory();

// The first directory holding a file of that name (exact name first, then in any case).
std::optional<std::string> findProgram(std::string_view name, const std::vector<std::string>& directories);

}  // namespace tv
