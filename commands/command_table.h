#pragma once
// The dispatch table of the command loop. Each subsystem's commands bind their own codes into
// it (`bindCommands(CommandTable&)` on the subsystem's commands object); the shell binds the
// few that are its own and then only dispatches.
#include <functional>
#include <map>

#include "tui/menu.h"

namespace tv {

// What a command code runs; codes without an entry are ignored.
class CommandTable {
 public:
  // A later binding of the same code replaces the earlier one.
  void bind(CommandCode code, std::function<void()> command) { commands_[code] = std::move(command); }
  bool bound(CommandCode code) const { return commands_.count(code) != 0; }
  // Runs the command of code; false (nothing done) when none is bound.
  bool dispatch(CommandCode code) const;

 private:
  std::map<CommandCode, std::function<void()>> commands_;
};

}  // namespace tv
