#pragma once
// The application ZAREVA.PGM over the host services main hands it. Start-up brings the
// subsystems up lowest layer first, loads the dialog resource, has the subsystems push their
// side panels, defines the ten menus, opens the root menu, lets each subsystem bind its
// command codes, and opens the stock file of the command line (or the default files of the
// settings). The command loop then asks the menu engine for a command code and dispatches it,
// until "Quitter"; codes without a command are ignored. Nothing is saved at exit: the
// commands write their files as they change them.
//
// The shell owns the subsystems and wires them to each other; their commands live with them
// (`<subsystem>/commands/`) and bind their own codes, so the shell does not grow with them.
//
// The same object runs on the terminal (main) and headless on the test backends.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/commands/chart_commands.h"
#include "commands/command_context.h"
#include "commands/command_table.h"
#include "graphics/graphics.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "formula/commands/formula_commands.h"
#include "portfolio/commands/portfolio_commands.h"
#include "portfolio/portfolio.h"
#include "print/commands/print_dialogs.h"
#include "print/text_printer.h"
#include "reception/commands/line_commands.h"
#include "reception/commands/reception_commands.h"
#include "reception/commands/recording_commands.h"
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
  // What the host's Print Screen key calls (interrupt 5); none: the key does nothing here.
  PrintScreenVector* printScreen = nullptr;
  // The serial ports and the lines behind them; null: made from the settings' [serial].
  SerialHardware* serial = nullptr;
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
  TextPrinter& printer() { return printer_; }
  PrintDialogBoxes& printDialogs() { return printBoxes_; }
  VideoCard& video() { return video_; }
  Graphics& graphics() { return graphics_; }
  StockStore& store() { return store_; }
  Portfolio& portfolio() { return portfolio_; }
  StockFileCommands& stockFiles() { return stockFiles_; }
  PortfolioCommands& portfolios() { return portfolios_; }
  FormulaCommands& formulas() { return formulas_; }
  ChartCommands& charts() { return charts_; }
  CommandTable& commands() { return commands_; }
  LineCommands& lines() { return *lines_; }

 private:
  void bindCommands();
  void openStartFiles();
  std::optional<Cp437String> ptyNotice();

  Host& host_;
  Screen screen_;
  WindowStack windows_;
  DialogResource resource_;
  DialogEngine dialogs_;
  ErrorReporter errors_;
  PrintDialogBoxes printBoxes_;
  TextPrinter printer_;
  VideoCard video_;
  Graphics graphics_;
  MenuEngine menus_;
  StockStore store_;
  ListItems listItems_;
  FileSelector selector_;
  Portfolio portfolio_;
  CommandContext context_;
  StockFileCommands stockFiles_;
  PortfolioCommands portfolios_;
  FormulaCommands formulas_;
  ChartCommands charts_;
  std::unique_ptr<SerialHardware> ownSerial_;
  std::unique_ptr<LineCommands> lines_;
  std::unique_ptr<LineControlRecordingLine> recordingLine_;
  std::unique_ptr<RecordingCommands> recording_;
  std::unique_ptr<ReceptionCommands> reception_;
  bool registeredSim_ = false;
  CommandTable commands_;
  std::string settingsWarnings_;
  PrintScreenVector* printScreen_ = nullptr;
  bool started_ = false;
};

}  // namespace tv
