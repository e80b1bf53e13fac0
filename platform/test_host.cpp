#include "platform/test_host.h"

#include <cstdlib>
#include <filesystem>

namespace tv {
namespace {

std::string makeTemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tv-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

TestHost::TestHost(std::vector<Cp437String> parameters)
    : directory_(makeTemporaryDirectory()),
      commandLine(std::move(parameters)),
      host_{files, clock, memory, settings, commandLine, screen, keyboard, mouse, speaker} {
  files.mapDrive('C', directory_);
  files.setCurrentDrive('C');
  keyboard.setIdleClock(&clock, 5);
}

TestHost::~TestHost() {
  std::error_code ignored;
  if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

}  // namespace tv
