/*
 * Replays the keys of a command block over the line while feeding the bytes that come back to the
 * page parser. Each pass of the loop either reads one byte or, when none waits, tries the next
 * keys and lets the dialog run. The loop ends when the keys are used up, the user cancels or the
 * service ends; a restart after the time-out begins again from the first key.
 */
#include "reception/reception_session.h"

#include <algorithm>

namespace tv {

namespace {

constexpr std::size_t KEY_COUNT_OFFSET = 22;
constexpr std::size_t KEYS_OFFSET = 24;
constexpr std::size_t MAX_KEYS = 2000;
constexpr std::uint8_t SEP_KEY = 0x13;
constexpr std::uint8_t CONNEXION_FIN = 'I';
// An empty poll of the line sleeps this long, as the line's other loops do.
constexpr std::uint32_t POLL_SLEEP_MS = 5;

}  // namespace

// The count is stored low byte first: 2Ch 01h at offset 22 means 300 keys.
std::vector<std::uint8_t> commandKeys(const CommandBlock& block) {
  // A block read from a file may claim more keys than it holds.
  const std::size_t count =
      std::min<std::size_t>(block[KEY_COUNT_OFFSET] | (block[KEY_COUNT_OFFSET + 1] << 8), MAX_KEYS);
  return {block.begin() + KEYS_OFFSET, block.begin() + static_cast<std::ptrdiff_t>(KEYS_OFFSET + count)};
}

ReceptionSession::ReceptionSession(ReceptionLine& line, Clock& clock, ReceptionUi& ui)
    : line_(line), clock_(clock), ui_(ui) {
  // The callback holds this, so the session must stay at the address where it was built.
  parser_.setDateFound([this] { ui_.datesFound(parser_.pageDateText(), parser_.tradingDateText()); });
}

void ReceptionSession::start(const CommandBlock& command) {
  line_.setReceiveEnabled(false);
  parser_.resetRowBuilder();
  keys_ = commandKeys(command);
  next_ = 0;
  afterSep_ = false;
  keysSent_ = 0;
  bytesReceived_ = 0;
}

bool ReceptionSession::runAutomaticReception(const CommandBlock& command, ReceptionOutcome& outcome) {
  for (;;) {
    start(command);
    outcome = ReceptionOutcome{};
    const int result = attempt(outcome);
    if (result < 0) return false;
    if (result == 0) return true;
  }
}

int ReceptionSession::attempt(ReceptionOutcome& outcome) {
  if (!line_.establishConnection()) return -1;
  ui_.open();
  lastSend_ = lastByte_ = clock_.ticksSinceMidnight();
  // The connection's own bytes count as the first answer.
  bytesSinceSend_ = 1;
  parser_.clearServiceEnded();

  bool cancelled = false;
  bool hungUp = false;
  for (;;) {
    std::uint8_t byte = 0;
    if (line_.readByte(byte)) {
      parser_.feedByte(byte);
      lastByte_ = clock_.ticksSinceMidnight();
      ++bytesSinceSend_;
      ++bytesReceived_;
    } else {
      replayStep();
      ui_.idle(parser_.lines());
      if (ui_.cancelled()) cancelled = true;
      clock_.sleepMs(POLL_SLEEP_MS);
    }
    // Tested even while bytes keep arriving, since the time runs from the last function key, not
    // the last byte.
    if (!cancelled && next_ < keys_.size() &&
        ticksSince(lastSend_, clock_.ticksSinceMidnight()) > RECEPTION_TIMEOUT_TICKS) {
      line_.hangUpLine();
      hungUp = true;
      // Without a restart this ends the loop below, and hungUp prevents a second hang-up.
      cancelled = true;
      outcome.timedOut = true;
      if (ui_.offerRestart()) {
        ui_.close(parser_.lines(), true);
        return 1;
      }
    }
    if (cancelled || next_ >= keys_.size() || parser_.serviceEnded()) break;
  }

  line_.setReceiveEnabled(false);
  if (!hungUp) line_.hangUpLine();
  outcome.cancelled = cancelled;
  outcome.keysSent = keysSent_;
  outcome.bytesReceived = bytesReceived_;
  outcome.pageDateText = parser_.pageDateText();
  outcome.tradingDateText = parser_.tradingDateText();
  // The dialog must get the lines before takeLines moves them out of the parser.
  ui_.close(parser_.lines(), false);
  outcome.lines = parser_.takeLines();
  return 0;
}

void ReceptionSession::replayStep() {
  if (next_ >= keys_.size()) return;
  const std::uint32_t now = clock_.ticksSinceMidnight();
  // The page counts as complete once the cursor shows, after a silence, or when long.
  if (!parser_.cursorShown() && ticksSince(lastByte_, now) <= PAGE_SILENCE_TICKS &&
      bytesSinceSend_ <= PAGE_BYTE_LIMIT)
    return;
  if (bytesSinceSend_ == 0) return;
  if (ticksSince(lastSend_, now) <= KEY_GAP_TICKS) return;
  while (next_ < keys_.size()) {
    const std::uint8_t key = keys_[next_];
    // A refused key leaves next_ and afterSep_ as they were, so a SEP already sent still counts.
    if (!line_.writeByte(key)) return;  // tried again at the next step
    ++next_;
    ++keysSent_;
    // Uses afterSep_ before the next line changes it. For 31h 13h 41h, all three keys go in one
    // step and 41h ends it; after 13h 49h the loop runs on.
    const bool completesFunctionKey = afterSep_ && key != CONNEXION_FIN;
    afterSep_ = !afterSep_ && key == SEP_KEY;
    if (completesFunctionKey) {
      parser_.clearCursorShown();
      lastSend_ = clock_.ticksSinceMidnight();
      bytesSinceSend_ = 0;
      return;
    }
  }
}

}  // namespace tv
