#pragma once
// "Etablir la communication (" of "Fabriquer une commande minitel...": the user drives the
// quotes service from the PC keyboard while its pages show in the videotex window, and the
// keys typed become the store's command block, which may then be stored in a .MTL file.
//
// The loop polls the line and the keyboard: every received byte goes to the window, every
// key is translated (F1-F6, Del, Enter and Esc are Minitel function keys), recorded and sent,
// and shown in the key list of dialog 1100 beside the legend 1096. Esc (Connexion/Fin) ends
// it. A command never holds more than 2000 keys: the key that would be the 2001st, or an Esc
// that leaves no room for the closing Connexion/Fin, hangs up with dialog 1022 and nothing is
// stored.
#include <cstdint>

#include "commands/command_context.h"
#include "platform/cp437.h"
#include "stockfile/store.h"

namespace tv {

inline constexpr int DIALOG_TOO_MANY_KEYS = 1022;
inline constexpr int DIALOG_STORE_COMMAND = 1023;
inline constexpr int DIALOG_RECORDING_LEGEND = 1096;
inline constexpr int DIALOG_RECORDING_KEYS = 1100;

// What the recording needs of the line to the service; the line control of the reception
// provides it (establishConnection with its retry dialogs, hangUpLine, sendString, and the
// serial driver's readByte on the current port).
class RecordingLine {
 public:
  virtual ~RecordingLine() = default;
  virtual bool establishConnection() = 0;
  virtual void hangUpLine() = 0;
  virtual void sendString(Cp437View text) = 0;
  virtual bool readByte(std::uint8_t& byte) = 0;
};

class LineControl;

// The recording's line over the reception's line control and serial driver.
class LineControlRecordingLine final : public RecordingLine {
 public:
  explicit LineControlRecordingLine(LineControl& control) : control_(control) {}
  bool establishConnection() override;
  void hangUpLine() override;
  void sendString(Cp437View text) override;
  bool readByte(std::uint8_t& byte) override;

 private:
  LineControl& control_;
};

class RecordingCommands {
 public:
  RecordingCommands(const CommandContext& context, StockStore& store, RecordingLine& line);
  RecordingCommands(const RecordingCommands&) = delete;
  RecordingCommands& operator=(const RecordingCommands&) = delete;

  // Reached through "Etablir la communication (" of the line commands, which hand over to it.
  void recordMinitelCommand();

 private:
  // True when the recording ended by Esc with room for the closing key.
  bool record();
  void storeRecordedCommand();

  CommandContext context_;
  StockStore& store_;
  RecordingLine& line_;
};

}  // namespace tv
