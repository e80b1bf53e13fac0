// tickervue: the launcher program.
#include <unistd.h>

#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/clock.h"
#include "platform/program.h"
#include "platform/terminal_output.h"

int main(int argc, char** argv) {
  tv::TerminalTextOutput out;
  tv::RealClock clock;
  std::string here;
  if (char* cwd = getcwd(nullptr, 0)) {
    here = cwd;
    free(cwd);
  }
  tv::launcher::LaunchContext context{out, clock, tv::runProgram, {here, tv::executableDirectory()}, {}};
  std::vector<std::string> parameters(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tv::launcher::launch(context, parameters);
}
