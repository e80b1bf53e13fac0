#pragma once
// The stock file's minitel command: replacing it by the one of a command file ("Modifier la
// commande du fichier"), and looking at a command file's keys ("Visualiser une commande
// minitel").
//
// Both read the chosen file into the store's one command block; only an accepted replacement
// writes it to the stock file, anything else puts the file's own block back.
#include <vector>

#include "commands/command_context.h"
#include "commands/command_table.h"
#include "platform/cp437.h"
#include "stockfile/store.h"

namespace tv {

class StockFileCommands;

inline constexpr int DIALOG_VIEW_COMMAND = 1034;
inline constexpr int DIALOG_CHECK_COMMAND = 1043;

// The viewer's lines: one per typed character or function key, in order.
std::vector<Cp437String> minitelCommandLines(const CommandBlock& command);

class MinitelCommands {
 public:
  MinitelCommands(const CommandContext& context, StockStore& store, StockFileCommands& stockFiles);
  MinitelCommands(const MinitelCommands&) = delete;
  MinitelCommands& operator=(const MinitelCommands&) = delete;

  void bindCommands(CommandTable& table);

  void replaceMinitelCommand();
  void viewMinitelCommandFile();
  // Shows the command block, read from the file shown as shortName, in dialog 1034.
  void viewMinitelCommand(Cp437View shortName);

 private:
  CommandContext context_;
  StockStore& store_;
  StockFileCommands& stockFiles_;
};

}  // namespace tv
