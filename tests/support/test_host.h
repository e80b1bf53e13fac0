#pragma once
// Every host service over test backends, for running the program's modules headless: a fresh
// temporary directory as drive C: (removed afterwards), a virtual clock that the keyboard's
// idle polls move on by 5 ms, no memory budget, the delivered settings, the given command
// line, a TextScreen, the scripted keyboard, mouse and speaker, and a printer that records.
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_console.h"
#include "tests/support/test_printer.h"

namespace tv {

class TestHost {
 private:
  TempDirectory directory_{"tv-test"};  // first: the drive table below is built over it

 public:
  explicit TestHost(std::vector<Cp437String> parameters = {});
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // The host directory behind C:, and a file in it.
  const std::string& directory() const { return directory_.path(); }
  std::string hostFile(std::string_view name) const { return directory_.file(name); }

  DosFileSystem files;
  VirtualClock clock;
  Memory memory;
  BuiltInSettings settings;
  CommandLine commandLine;
  TextScreen screen;
  TestKeyboard keyboard;
  TestMouse mouse;
  TestSpeaker speaker;
  TestPrinter printer;

  Host& host() { return host_; }

 private:
  Host host_;
};

}  // namespace tv
