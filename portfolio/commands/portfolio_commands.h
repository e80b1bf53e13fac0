#pragma once
// The portfolio's commands of the main screen. So far: the portfolio panel (dialog 1067,
// below the stock-file panel, drawn only while a portfolio is loaded) and the loading of the
// default portfolio at start; the portfolio menus and F5 to F8 bind here as they come.
#include "commands/command_context.h"
#include "commands/command_table.h"
#include "platform/cp437.h"
#include "portfolio/portfolio.h"
#include "tui/dialog_panel.h"

namespace tv {

inline constexpr int DIALOG_PORTFOLIO_PANEL = 1067;

class PortfolioCommands {
 public:
  PortfolioCommands(const CommandContext& context, Portfolio& portfolio);
  PortfolioCommands(const PortfolioCommands&) = delete;
  PortfolioCommands& operator=(const PortfolioCommands&) = delete;

  void bindCommands(CommandTable& table);

  // Builds the panel and pushes it as a permanent window.
  void pushPortfolioPanel();
  DialogPanel& portfolioPanel() { return panel_; }

  // The default portfolio of the settings, opened at start; an error is shown.
  void loadStartPortfolio(Cp437View path);

 private:
  // After every load: the panel names the file, or is blanked when none is loaded.
  void showLoaded(bool loaded);

  CommandContext context_;
  Portfolio& portfolio_;
  DialogPanel panel_;
};

}  // namespace tv
