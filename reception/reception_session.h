#pragma once
// One automatic reception: the stock file's minitel command replayed key by key, paced on the
// service's answers, while every received byte goes to the page parser. No screen here: what
// the reception shows and asks (dialog 1028, the list of received lines, dialog 1026) comes
// through a ReceptionUi; the line through a ReceptionLine.
//
// Pacing: after a function key (SEP and a letter other than I) the next keys wait until the
// page counts as complete (cursor shown, 160 ticks of silence or more than 1500 bytes), at
// least one byte has come since the key, and more than 20 ticks have passed. Connexion/Fin
// (SEP I) does not pause. 540 ticks after the last function key with keys still to send, the
// line is hung up and the user may start again. Every wait counts ticks with ticksSince, so a
// reception across midnight keeps its pace.
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "reception/page_parser.h"
#include "stockfile/received_line.h"
#include "stockfile/store.h"

namespace tv {

inline constexpr std::uint32_t PAGE_SILENCE_TICKS = 160;
inline constexpr std::uint32_t PAGE_BYTE_LIMIT = 1500;
inline constexpr std::uint32_t KEY_GAP_TICKS = 20;
inline constexpr std::uint32_t RECEPTION_TIMEOUT_TICKS = 540;

// The keys of a command block: its key count (at most 2000, whatever the block says) and keys.
std::vector<std::uint8_t> commandKeys(const CommandBlock& block);

class ReceptionLine {
 public:
  virtual ~ReceptionLine() = default;
  // With the retry dialogs of the connection; false when the user gave up.
  virtual bool establishConnection() = 0;
  virtual void hangUpLine() = 0;
  virtual bool readByte(std::uint8_t& byte) = 0;
  virtual bool writeByte(std::uint8_t byte) = 0;
  virtual void setReceiveEnabled(bool enabled) { (void)enabled; }
};

class ReceptionUi {
 public:
  virtual ~ReceptionUi() = default;
  // Dialog 1028 with its list, and the status message.
  virtual void open() {}
  // The page's date and the trading date, once found.
  virtual void datesFound(Cp437View pageDate, Cp437View tradingDate) { (void)pageDate, (void)tradingDate; }
  // One idle pass: the parser's lines so far (the list shows one more of them per pass).
  virtual void idle(const std::vector<ReceivedLine>& lines) { (void)lines; }
  // One poll of dialog 1028: true when " Annuler " or Esc was chosen.
  virtual bool cancelled() { return false; }
  // Dialog 1026 after the time-out: true for " Recommencer ".
  virtual bool offerRestart() { return false; }
  // The end (every line shown) or, with restarting, the dialog closed before a new connection.
  virtual void close(const std::vector<ReceivedLine>& lines, bool restarting) { (void)lines, (void)restarting; }
};

struct ReceptionOutcome {
  Cp437String pageDateText;
  Cp437String tradingDateText;
  std::vector<ReceivedLine> lines;
  bool cancelled = false;   // by the user, or after the time-out without a restart
  bool timedOut = false;    // the last attempt ended on the time-out
  int keysSent = 0;
  int bytesReceived = 0;
};

class ReceptionSession {
 public:
  ReceptionSession(ReceptionLine& line, Clock& clock, ReceptionUi& ui);

  // True when the reception got as far as the line; the outcome then holds what came, also
  // after a cancel. False when the connection was not made.
  bool runAutomaticReception(const CommandBlock& command, ReceptionOutcome& outcome);

  // The replay step alone, for one pass of the loop: sends what the pacing allows.
  void replayStep();

  PageParser& parser() { return parser_; }
  int nextKey() const { return next_; }

 private:
  void start(const CommandBlock& command);
  // One attempt from the connection on: 0 ended, 1 restart asked, -1 no connection.
  int attempt(ReceptionOutcome& outcome);

  ReceptionLine& line_;
  Clock& clock_;
  ReceptionUi& ui_;
  PageParser parser_;
  std::vector<std::uint8_t> keys_;
  std::size_t next_ = 0;  // index of the next key to send
  bool afterSep_ = false;
  std::uint32_t lastSend_ = 0;
  std::uint32_t lastByte_ = 0;
  std::uint32_t bytesSinceSend_ = 0;
  int keysSent_ = 0;
  int bytesReceived_ = 0;
};

}  // namespace tv
