#include "reception/commands/line_commands.h"

#include "commands/command_codes.h"
#include "tui/list_box.h"

namespace tv {

using namespace tv::literals;

namespace {

constexpr int BUTTON_OK = 1;
constexpr int BUTTON_CANCEL = 2;
constexpr int LIST_HEADING = 10;
constexpr int LIST_WIDTH = 22;  // the list on the frame's columns x1 + 1 .. x1 + 22
constexpr int BAR_FIELD = 12;
constexpr int INPUT_FIELD = 12;
constexpr int HAYES_SPEED = 10, HAYES_IRQ = 11, HAYES_COMMAND = 12;
constexpr int HAYES_BUTTON_SPEED = 2, HAYES_BUTTON_IRQ = 3, HAYES_BUTTON_COMMAND = 4;

const std::vector<Cp437String> IRQ_NAMES = {"IRQ 3", "IRQ 4"};

Cp437String editText(Dialog& dialog) {
  const Control* control = DialogEngine::findControl(dialog, INPUT_FIELD);
  return control ? control->text : Cp437String();
}

}  // namespace

// What a connection shows, in dialogs.
class LineCommands::Ui final : public ConnectionUi {
 public:
  explicit Ui(DialogEngine& dialogs) : dialogs_(dialogs) {}
  void openProgress() override {
    dialogs_.buildDialog(DIALOG_CONNECTING, progress_);
    dialogs_.openDialog(progress_);
    open_ = true;
  }
  void setProgressBar(Cp437View bar) override {
    if (open_) dialogs_.setControlText(progress_, BAR_FIELD, bar);
  }
  bool progressCancelled() override {
    int result = 0;
    if (!open_ || !dialogs_.pollDialog(progress_, result)) return false;
    return result == BUTTON_CANCEL || result < 0;
  }
  void closeProgress() override {
    if (!open_) return;
    dialogs_.closeAndFreeDialog(progress_);
    open_ = false;
  }
  void showStatus(int hint) override { dialogs_.screen().showHint(hint); }
  bool minitelInstructions() override {
    Dialog box;
    dialogs_.buildDialog(DIALOG_MINITEL_INSTRUCTIONS, box);
    dialogs_.openDialog(box);
    const int answer = dialogs_.runDialog(box);
    dialogs_.closeAndFreeDialog(box);
    return answer == BUTTON_OK;
  }
  bool offerRetry(int code) override {
    const int id = code == CONNECT_NO_SERVICE       ? DIALOG_NO_SERVICE
                   : code == CONNECT_SIGN_ON_FAILED ? DIALOG_SIGN_ON_FAILED
                                                    : DIALOG_DEVICE_FAILED;
    Dialog box;
    dialogs_.buildDialog(id, box);
    dialogs_.openDialog(box);
    const int answer = dialogs_.runDialog(box);
    dialogs_.closeAndFreeDialog(box);
    return answer == BUTTON_OK;  // " Recommencer "
  }

 private:
  DialogEngine& dialogs_;
  Dialog progress_;
  bool open_ = false;
};

LineCommands::LineCommands(const CommandContext& context, SerialHardware& board,
                           Keyboard& keyboard, const BuiltInSettings& settings)
    : context_(context),
      board_(board),
      driver_(board, board.vectors(), context.clock),
      ui_(std::make_unique<Ui>(context.dialogs)),
      line_{driver_, context.clock, &keyboard, ui_.get(), &settings.service, &board} {
  control_ = std::make_unique<LineControl>(line_, settings);
}

LineCommands::~LineCommands() {
  control_.reset();
  driver_.shutdownSerialDriver();
}

void LineCommands::bindCommands(CommandTable& table) {
  table.bind(cmd::SERIAL_PORT, [this] { chooseSerialPort(); });
  table.bind(cmd::EQUIPMENT, [this] { chooseEquipment(); });
  table.bind(cmd::DIAL_PREFIX, [this] { editDialPrefix(); });
  table.bind(cmd::ESTABLISH_COMMUNICATION, [this] { establishCommunication(); });
}

Cp437View LineCommands::portName() const {
  static const std::array<Cp437String, 4> names = {"COM1", "COM2", "COM3", "COM4"};
  return names[static_cast<std::size_t>(control_->serialPort())];
}

void LineCommands::changed() {
  if (menuTextsChanged_) menuTextsChanged_();
}

int LineCommands::chooseFromList(int dialogId, Cp437View heading,
                                 const std::vector<Cp437String>& lines, int selected) {
  DialogEngine& dialogs = context_.dialogs;
  ListItems& items = context_.listItems;
  items.clearListItems();
  for (const Cp437String& line : lines) items.addListItem(line);
  Dialog dialog;
  dialogs.buildDialog(dialogId, dialog);
  dialogs.setControlText(dialog, LIST_HEADING, heading);
  ListBox list;
  initList(list, dialog.x1 + 1, dialog.y1, dialog.x1 + LIST_WIDTH, dialog.y2, items.items());
  dialog.list = &list;
  setListPosition(list, 1, selected >= 1 ? selected : 1);
  dialogs.focusControl(dialog, BUTTON_OK);
  dialogs.openDialog(dialog);
  const int answer = dialogs.runDialog(dialog);
  const int chosen = answer == BUTTON_OK ? list.selected : 0;
  dialogs.closeAndFreeDialog(dialog);
  items.clearListItems();
  return chosen;
}

void LineCommands::chooseSerialPort() {
  std::vector<Cp437String> names;
  for (const char* name : SERIAL_PORT_NAMES) names.emplace_back(name);
  const int chosen = chooseFromList(DIALOG_SETTING_LIST, "Choisir le port série"_cp, names,
                                    control_->serialPort() + 1);
  if (chosen < 1) return;
  control_->setSerialPort(chosen - 1);
  changed();
}

void LineCommands::chooseEquipment() {
  const auto& names = modelNames();
  const int chosen = chooseFromList(DIALOG_CHOOSE_LIST, "  Choisir le MODEM"_cp,
                                    std::vector<Cp437String>(names.begin(), names.end()),
                                    control_->model());
  if (chosen < 1) return;
  control_->createLineDevice(chosen, [this](HayesConfiguration& c) { return configureHayesModem(c); });
  changed();
}

bool LineCommands::configureHayesModem(HayesConfiguration& config) {
  DialogEngine& dialogs = context_.dialogs;
  HayesConfiguration edited = config;
  Dialog dialog;
  dialogs.buildDialog(DIALOG_CONFIGURE_MODEM, dialog);
  auto show = [&] {
    dialogs.setControlText(dialog, HAYES_SPEED, Cp437String(SPEED_NAMES[edited.speedIndex % 5]));
    dialogs.setControlText(dialog, HAYES_IRQ, IRQ_NAMES[edited.irq == PORT_IRQ4 ? 1 : 0]);
    dialogs.setControlText(dialog, HAYES_COMMAND, edited.command);
  };
  show();
  dialogs.openDialog(dialog);
  bool accepted = false;
  for (bool done = false; !done;) {
    switch (dialogs.runDialog(dialog)) {
      case HAYES_BUTTON_SPEED: {
        std::vector<Cp437String> speeds(SPEED_NAMES.begin(), SPEED_NAMES.end());
        const int chosen = chooseFromList(DIALOG_SETTING_LIST, "Vitesse de Communication"_cp,
                                          speeds, edited.speedIndex + 1);
        if (chosen >= 1) edited.speedIndex = static_cast<std::uint8_t>(chosen - 1);
        break;
      }
      case HAYES_BUTTON_IRQ: {
        const int chosen = chooseFromList(DIALOG_SETTING_LIST, "Niveau d'interruption"_cp,
                                          IRQ_NAMES, edited.irq == PORT_IRQ4 ? 2 : 1);
        if (chosen >= 1) edited.irq = chosen == 2 ? PORT_IRQ4 : PORT_IRQ3;
        break;
      }
      case HAYES_BUTTON_COMMAND: {
        Dialog box;
        dialogs.buildDialog(DIALOG_HAYES_COMMAND, box);
        dialogs.setControlText(box, INPUT_FIELD, edited.command);
        dialogs.openDialog(box);
        dialogs.runDialog(box);
        edited.command = editText(box);
        dialogs.closeAndFreeDialog(box);
        break;
      }
      case BUTTON_OK:
        accepted = true;
        done = true;
        break;
      default:  // " Annuler " or Esc
        done = true;
    }
    if (!done) show();
  }
  dialogs.closeAndFreeDialog(dialog);
  if (accepted) config = edited;
  return accepted;
}

void LineCommands::editDialPrefix() {
  DialogEngine& dialogs = context_.dialogs;
  Dialog box;
  dialogs.buildDialog(DIALOG_DIAL_PREFIX, box);
  dialogs.setControlText(box, INPUT_FIELD, control_->dialPrefix());
  dialogs.openDialog(box);
  const int answer = dialogs.runDialog(box);
  const Cp437String typed = editText(box);
  dialogs.closeAndFreeDialog(box);
  if (answer < 0) return;
  control_->setDialPrefix(typed);
  changed();
}

void LineCommands::establishCommunication() {
  if (recording_) {
    recording_();
    return;
  }
  if (control_->establishConnection()) control_->hangUpLine();
}

}  // namespace tv
