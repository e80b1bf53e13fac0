#pragma once
// The line's menu commands: "Port série" (the COM port), "Communication" (the equipment, with
// the generic Hayes modem's configuration), "préfixe de Numérotation", and "Etablir la
// communication" (connect; the recording of a minitel command takes over once it is there).
// It also shows what a connection shows: the progress dialog, the Minitel's instructions and
// the retry dialogs.
#include <functional>
#include <memory>

#include "commands/command_context.h"
#include "commands/command_table.h"
#include "platform/pc_serial.h"
#include "platform/settings.h"
#include "reception/line_devices.h"
#include "reception/serial_driver.h"
#include "tui/dialog.h"

namespace tv {

inline constexpr int DIALOG_MINITEL_INSTRUCTIONS = 1025;
inline constexpr int DIALOG_SIGN_ON_FAILED = 1072;
inline constexpr int DIALOG_CHOOSE_LIST = 1092;
inline constexpr int DIALOG_CONNECTING = 1093;
inline constexpr int DIALOG_DEVICE_FAILED = 1097;
inline constexpr int DIALOG_NO_SERVICE = 1098;
inline constexpr int DIALOG_DIAL_PREFIX = 1099;
inline constexpr int DIALOG_SETTING_LIST = 1101;
inline constexpr int DIALOG_HAYES_COMMAND = 1102;
inline constexpr int DIALOG_CONFIGURE_MODEM = 1103;

class LineCommands {
 public:
  LineCommands(const CommandContext& context, SerialHardware& board, Keyboard& keyboard,
               const BuiltInSettings& settings);
  ~LineCommands();
  LineCommands(const LineCommands&) = delete;
  LineCommands& operator=(const LineCommands&) = delete;

  void bindCommands(CommandTable& table);

  void chooseSerialPort();
  void chooseEquipment();
  void editDialPrefix();
  // "Etablir la communication": the recording when one is set, else a connection that is
  // hung up at once (the line checked from end to end).
  void establishCommunication();
  // The dialog of the generic Hayes modem: true for " Ok" with the choices in config.
  bool configureHayesModem(HayesConfiguration& config);

  // Called after a command changed what the menus show (port, equipment, prefix).
  void setMenuTextsChanged(std::function<void()> changed) { menuTextsChanged_ = std::move(changed); }
  void setRecording(std::function<void()> recording) { recording_ = std::move(recording); }

  SerialDriver& driver() { return driver_; }
  SerialHardware& board() { return board_; }
  LineControl& control() { return *control_; }
  Cp437View portName() const;

 private:
  class Ui;
  // A list dialog (1092 or 1101) with a heading in static 10: the 1-based line chosen with Ok,
  // 0 otherwise.
  int chooseFromList(int dialogId, Cp437View heading, const std::vector<Cp437String>& lines,
                     int selected);
  void changed();

  CommandContext context_;
  SerialHardware& board_;
  SerialDriver driver_;
  std::unique_ptr<Ui> ui_;
  LineContext line_;
  std::unique_ptr<LineControl> control_;
  std::function<void()> menuTextsChanged_;
  std::function<void()> recording_;
};

}  // namespace tv
