#pragma once
// The application ZAREVA.PGM over the host services main hands it. Start-up brings the
// subsystems up lowest layer first, loads the dialog resource, pushes the two side panels,
// defines the ten menus, opens the root menu and the stock file of the command line (or the
// default files of the settings). The command loop then asks the menu engine for a command
// code and dispatches it, until "Quitter"; codes without a command are ignored. Nothing is
// saved at exit: the commands write their files as they change them.
//
// The same object runs on the terminal (main) and headless on the test backends.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/host.h"
#include "portfolio/portfolio.h"
#include "shell/menus.h"
#include "stockfile/commands/stock_file_commands.h"
#include "stockfile/store.h"
#include "tui/dialog.h"
#include "tui/dialog_resource.h"
#include "tui/errors.h"
#include "tui/file_selector.h"
#include "tui/list_box.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "tui/window_stack.h"

namespace tv {

inline constexpr int DIALOG_INFORMATION = 1015;
inline constexpr int DIALOG_PORTFOLIO_PANEL = 1067;

// What a command code runs; codes without an entry are ignored.
class CommandTable {
 public:
  void bind(CommandCode code, std::function<void()> command) { commands_[code] = std::move(command); }
  bool bound(CommandCode code) const { return commands_.count(code) != 0; }
  // Runs the command of code; false (nothing done) when none is bound.
  bool dispatch(CommandCode code) const;

 private:
  std::map<CommandCode, std::function<void()>> commands_;
};

// The files to open at start, with their default extensions: parameter 1 as the stock file
// unless it is a switch; without any parameter, the default files of the settings.
struct StartFiles {
  Cp437String stockFile;
  Cp437String portfolio;
};
StartFiles startFiles(const std::vector<Cp437String>& parameters, const BuiltInSettings& settings);

// The settings' equipment model as the menus name it.
Cp437String equipmentName(int model);

// What the host knows besides the Host services: the environment's VIDEO and what the video
// BIOS would answer about the display.
struct ApplicationOptions {
  std::optional<Cp437String> videoVariable;
  VideoHardware hardware;
  std::string settingsWarnings;  // as loadSettings words them; shown at start-up
};

class Application {
 public:
  explicit Application(Host& host, ApplicationOptions options = {});
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The whole run: start-up, the command loop, the end; the exit code (0).
  int run();

  void startUp();
  // One turn of the command loop: a command code from the menus, dispatched. False once
  // "Quitter" was chosen.
  bool runOnce();
  void shutDown();

  Screen& screen() { return screen_; }
  WindowStack& windows() { return windows_; }
  MenuEngine& menus() { return menus_; }
  DialogEngine& dialogs() { return dialogs_; }
  ErrorReporter& errors() { return errors_; }
  StockStore& store() { return store_; }
  Portfolio& portfolio() { return portfolio_; }
  StockFileCommands& stockFiles() { return stockFiles_; }
  CommandTable& commands() { return commands_; }

 private:
  void bindCommands();
  void pushSidePanels();
  void openStartFiles();
  void paintPortfolioPanel(const ScreenRect& rect);

  Host& host_;
  Screen screen_;
  WindowStack windows_;
  DialogResource resource_;
  DialogEngine dialogs_;
  ErrorReporter errors_;
  MenuEngine menus_;
  StockStore store_;
  ListItems listItems_;
  FileSelector selector_;
  Portfolio portfolio_;
  StockFileCommands stockFiles_;
  Dialog portfolioPanel_;
  CommandTable commands_;
  std::string settingsWarnings_;
  bool started_ = false;
};

}  // namespace tv
