#include "reception/commands/reception_commands.h"

#include "commands/command_codes.h"
#include "reception/line_devices.h"
#include "tui/list_box.h"

namespace tv {

namespace {

constexpr int PAGE_DATE_TEXT = 10;
constexpr int TRADING_DATE_TEXT = 11;
constexpr int BUTTON_RESTART = 1;
constexpr int BUTTON_ABANDON = 2;
// The received lines take columns x1+1 .. x1+47 and rows y1+2 .. y2 of dialog 1028.
constexpr int LIST_WIDTH = 47;
constexpr int LIST_TOP = 2;

}  // namespace

bool LineControlReceptionLine::establishConnection() { return control_.establishConnection(); }

void LineControlReceptionLine::hangUpLine() { control_.hangUpLine(); }

bool LineControlReceptionLine::readByte(std::uint8_t& byte) {
  SerialDriver& driver = control_.line().driver;
  return driver.readByte(driver.currentPort(), byte);
}

bool LineControlReceptionLine::writeByte(std::uint8_t byte) {
  SerialDriver& driver = control_.line().driver;
  return driver.writeByte(driver.currentPort(), byte);
}

void LineControlReceptionLine::setReceiveEnabled(bool enabled) {
  SerialDriver& driver = control_.line().driver;
  driver.setReceiveEnabled(driver.currentPort(), enabled);
}

// Dialog 1028 with the list of received lines, and dialog 1026.
class ReceptionCommands::Ui final : public ReceptionUi {
 public:
  explicit Ui(const CommandContext& context) : context_(context) {}
  ~Ui() override {
    if (open_) context_.dialogs.closeAndFreeDialog(dialog_);
    context_.listItems.clearListItems();
  }

  void open() override {
    DialogEngine& dialogs = context_.dialogs;
    context_.listItems.clearListItems();
    shown_ = 0;
    dialog_ = Dialog{};
    dialogs.buildDialog(DIALOG_RECEIVING, dialog_);
    initList(list_, dialog_.x1 + 1, dialog_.y1 + LIST_TOP, dialog_.x1 + LIST_WIDTH, dialog_.y2,
             context_.listItems.items());
    dialog_.list = &list_;
    dialogs.openDialog(dialog_);
    open_ = true;
    context_.screen.showHint(HINT_RECEIVING);
  }
  void datesFound(Cp437View pageDate, Cp437View tradingDate) override {
    if (!open_) return;
    context_.dialogs.setControlText(dialog_, PAGE_DATE_TEXT, pageDate);
    context_.dialogs.setControlText(dialog_, TRADING_DATE_TEXT, tradingDate);
  }
  void idle(const std::vector<ReceivedLine>& lines) override { showNextReceivedLine(lines); }
  bool cancelled() override {
    int result = 0;
    if (!open_ || !context_.dialogs.pollDialog(dialog_, result)) return false;
    return result == BUTTON_ABANDON || result < 0;
  }
  bool offerRestart() override {
    DialogEngine& dialogs = context_.dialogs;
    Dialog box;
    dialogs.buildDialog(DIALOG_MINITEL_SILENT, box);
    dialogs.openDialog(box);
    const int answer = dialogs.runDialog(box);
    dialogs.closeAndFreeDialog(box);
    return answer == BUTTON_RESTART;
  }
  void close(const std::vector<ReceivedLine>& lines, bool restarting) override {
    if (!restarting)
      while (shown_ < lines.size()) showNextReceivedLine(lines);
    if (open_) context_.dialogs.closeAndFreeDialog(dialog_);
    open_ = false;
    context_.listItems.clearListItems();
  }

 private:
  // One more received line at the end of the visible list.
  void showNextReceivedLine(const std::vector<ReceivedLine>& lines) {
    if (!open_ || shown_ >= lines.size()) return;
    if (context_.listItems.addListItem(lines[shown_].text)) listAppended(context_.screen, list_);
    ++shown_;
  }

  const CommandContext& context_;
  Dialog dialog_;
  ListBox list_;
  bool open_ = false;
  std::size_t shown_ = 0;
};

ReceptionCommands::ReceptionCommands(const CommandContext& context, LineControl& control,
                                     ReceivedQuoteCommands& received)
    : context_(context), control_(control), line_(control), received_(received) {}

void ReceptionCommands::bindCommands(CommandTable& table) {
  table.bind(cmd::START_RECEPTION, [this] { launchReception(); });
}

void ReceptionCommands::launchReception() {
  received_.storeReceivedQuotes(
      [this](const CommandBlock& command, ReceptionResult& result) { return runAutomaticReception(command, result); });
}

bool ReceptionCommands::runAutomaticReception(const CommandBlock& command, ReceptionResult& result) {
  Ui ui(context_);
  ReceptionSession session(line_, control_.line().clock, ui);
  ReceptionOutcome outcome;
  if (!session.runAutomaticReception(command, outcome)) return false;
  result.pageDateText = std::move(outcome.pageDateText);
  result.tradingDateText = std::move(outcome.tradingDateText);
  result.lines = std::move(outcome.lines);
  return true;
}

}  // namespace tv
