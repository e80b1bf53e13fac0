#include "tests/support/test_host.h"

namespace tv {

TestHost::TestHost(std::vector<Cp437String> parameters)
    : commandLine(std::move(parameters)),
      host_{files, clock, memory, settings, commandLine, screen, keyboard, mouse, speaker, printer} {
  files.mapDrive('C', directory_.path());
  files.setCurrentDrive('C');
  keyboard.setIdleClock(&clock, 5);
}

TestHost::~TestHost() = default;

}  // namespace tv
