#include "portfolio/commands/portfolio_commands.h"

namespace tv {

namespace {

constexpr int PANEL_NAME = 10;  // "Portefeuille :", then "Portefeuille " and the file

}  // namespace

PortfolioCommands::PortfolioCommands(const CommandContext& context, Portfolio& portfolio)
    : context_(context),
      portfolio_(portfolio),
      panel_(context.dialogs, [this] { return portfolio_.portfolioLoaded(); }) {
  portfolio_.setLoadedNotice([this](bool loaded) { showLoaded(loaded); });
}

void PortfolioCommands::showLoaded(bool loaded) {
  if (!loaded) {
    panel_.blank();
    return;
  }
  context_.dialogs.setControlText(panel_.dialog(), PANEL_NAME,
                                  asCp437("Portefeuille ") + shortName(portfolio_.portfolioPath()));
  // Never the active window, so the new text shows only through a repaint.
  context_.windows.repaintAll();
}

void PortfolioCommands::bindCommands(CommandTable& table) { static_cast<void>(table); }

void PortfolioCommands::pushPortfolioPanel() {
  panel_.build(DIALOG_PORTFOLIO_PANEL);
  panel_.push();
}

void PortfolioCommands::loadStartPortfolio(Cp437View path) {
  context_.errors.reportIfError(portfolio_.loadPortfolio(path));
}

}  // namespace tv
