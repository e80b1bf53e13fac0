#include "portfolio/commands/portfolio_commands.h"

namespace tv {

PortfolioCommands::PortfolioCommands(const CommandContext& context, Portfolio& portfolio)
    : context_(context),
      portfolio_(portfolio),
      panel_(context.dialogs, [this] { return portfolio_.portfolioLoaded(); }) {}

void PortfolioCommands::bindCommands(CommandTable& table) { static_cast<void>(table); }

void PortfolioCommands::pushPortfolioPanel() {
  panel_.build(DIALOG_PORTFOLIO_PANEL);
  panel_.push();
}

void PortfolioCommands::loadStartPortfolio(Cp437View path) {
  context_.errors.reportIfError(portfolio_.loadPortfolio(path));
  context_.windows.repaintAll();
}

}  // namespace tv
