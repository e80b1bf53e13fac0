#pragma once
// The host services the application is given by main: everything that stands in for DOS,
// the BIOS and the PC hardware. A test builds one over test backends and runs the whole
// program headless.
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/memory.h"
#include "platform/printer.h"
#include "platform/settings.h"

namespace tv {

struct Host {
  DosFileSystem& files;
  Clock& clock;
  Memory& memory;
  const BuiltInSettings& settings;
  const CommandLine& commandLine;
  TextScreen& screen;
  Keyboard& keyboard;
  Mouse& mouse;
  Speaker& speaker;
  Printer& printer;
};

}  // namespace tv
