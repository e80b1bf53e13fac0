#pragma once
// "Lancer la réception": the stock-file commands read the file's command again and offer what
// came for storing; in between, the reception session runs under dialog 1028, its list of
// received lines growing by one line per idle pass, and dialog 1026 after a time-out.
#include <cstdint>
#include <vector>

#include "commands/command_context.h"
#include "commands/command_table.h"
#include "reception/reception_session.h"
#include "stockfile/commands/received_quote_commands.h"

namespace tv {

inline constexpr int DIALOG_MINITEL_SILENT = 1026;
inline constexpr int DIALOG_RECEIVING = 1028;

class LineControl;

// The session's line over the line control and the serial driver of its port.
class LineControlReceptionLine final : public ReceptionLine {
 public:
  explicit LineControlReceptionLine(LineControl& control) : control_(control) {}
  bool establishConnection() override;
  void hangUpLine() override;
  bool readByte(std::uint8_t& byte) override;
  bool writeByte(std::uint8_t byte) override;
  void setReceiveEnabled(bool enabled) override;

 private:
  LineControl& control_;
};

class ReceptionCommands {
 public:
  ReceptionCommands(const CommandContext& context, LineControl& control, ReceivedQuoteCommands& received);
  ReceptionCommands(const ReceptionCommands&) = delete;
  ReceptionCommands& operator=(const ReceptionCommands&) = delete;

  void bindCommands(CommandTable& table);

  // Code 1: the reception, then its storing.
  void launchReception();
  // False when it did not start; otherwise what came, also after a cancel.
  bool runAutomaticReception(const CommandBlock& command, ReceptionResult& result);

 private:
  class Ui;

  CommandContext context_;
  LineControl& control_;
  LineControlReceptionLine line_;
  ReceivedQuoteCommands& received_;
};

}  // namespace tv
