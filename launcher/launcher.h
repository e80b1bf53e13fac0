#pragma once
// The launcher: it clears the screen, writes the title screen, waits 1500 ms, runs
// ZAREVA.PGM with its own first three parameters and waits for it, then reports in plain text
// if the application could not be started. It always ends with exit code 0.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/error_code.h"

namespace tv::launcher {

inline constexpr int TITLE_LINES = 25;
inline constexpr std::uint32_t TITLE_MS = 1500;
inline constexpr const char* APPLICATION = "ZAREVA.PGM";

// The 25 lines of 77 characters of the title screen.
const std::array<Cp437String, TITLE_LINES>& titleScreen();

// The parameters the application is given: the first three, as the DOS command line
// "p1 p2 p3" would give them (an empty one is no parameter).
std::vector<std::string> applicationParameters(const std::vector<std::string>& launcherParameters);

// The message for a DOS exec error (2, 4, 8, or any other code).
Cp437String startFailureMessage(ErrorCode error);

// Starts the application: host path, parameters, its exit code; returns the DOS exec error.
using ProgramRunner =
    std::function<ErrorCode(const std::string& path, const std::vector<std::string>& parameters, int& exitCode)>;

struct LaunchContext {
  TextOutput& out;
  Clock& clock;
  ProgramRunner run;
  // Where ZAREVA.PGM is looked for, in order (the current directory, then the launcher's).
  std::vector<std::string> searchDirectories;
  // Hands the terminal over to the application and back (nothing to do for plain output).
  std::function<void()> beforeRun;
};

// The whole launcher; returns its exit code.
int launch(LaunchContext& context, const std::vector<std::string>& launcherParameters);

}  // namespace tv::launcher
