#include "commands/command_table.h"

namespace tv {

bool CommandTable::dispatch(CommandCode code) const {
  const auto found = commands_.find(code);
  if (found == commands_.end() || !found->second) return false;
  found->second();
  return true;
}

}  // namespace tv
