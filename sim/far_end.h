#pragma once
// videotex-sim's far end of the PC's serial line, as a state machine of bytes and time: the
// PC's bytes go in with the time they arrive, the answers come out, and the line's carrier
// is read from here. Three personalities stand at the end of the cable:
//
//   MINITEL     a Minitel cabled to the PC: it obeys the PC's protocol commands (PRO1-PRO3,
//               answering each switching command with its status), and the user is taken to
//               have dialled the kiosk by hand, so the service is there from the start (and
//               again whenever the PC sends a protocol command after a Connexion/Fin);
//   HAYES       a Hayes modem: AT commands in command mode, ATDP dialling to CONNECT, "+++"
//               between guard times back to command mode, ATH, NO CARRIER when the far end
//               drops, DTR low hangs up;
//   PHONE_LINE  the telephone line behind the internal modem card: the card's line register
//               pulses are counted into digits, and the kiosk number brings the carrier.
//
// Time is whatever the caller says (milliseconds on any monotonic scale): tests run it on a
// virtual clock, the program on the system's. Nothing here blocks or sleeps.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "sim/service.h"

namespace tv::sim {

enum class Personality : std::uint8_t { MINITEL, HAYES, PHONE_LINE };
std::optional<Personality> personalityFromName(std::string_view name);

struct FarEndOptions {
  Personality personality = Personality::MINITEL;
  ServiceAccount account;
  Fault fault = Fault::NONE;
  // Hayes commands accepted besides the ones a Hayes modem knows (the settings' selection
  // command, "AT??" as delivered), compared without blanks and case.
  std::string extraCommand = "AT??";
  std::uint32_t seed = 1;
  // The quote pages: the last two dates of a CSV or stock file (quotes), or the two trading
  // days after a stock file's last (continued); laid out in layout 1 to 4 or LAYOUT_MIXED (0).
  std::string quotes;
  std::string continued;
  int layout = 1;
  std::uint32_t dialMs = 2000;       // from the end of dialling to the carrier
  // From the carrier to the service's first page: the PC empties its ring some 1.7 s after
  // the carrier (1.5 s of carrier, 200 ms), and a page sent before that would be lost.
  std::uint32_t firstPageMs = 4000;
  std::uint32_t guardMs = 1000;      // the "+++" guard time
};

class FarEnd {
 public:
  explicit FarEnd(FarEndOptions options, PageBook book);

  // A byte from the PC, at time nowMs.
  void fromPc(std::uint8_t byte, std::uint64_t nowMs);
  // Lets time pass: timers that are due fire.
  void advance(std::uint64_t nowMs);
  // The bytes for the PC, in order, since the last call.
  std::string toPc();
  // The earliest time advance has something to do, if any.
  std::optional<std::uint64_t> nextEventMs() const;

  // Data carrier detect as the PC's side sees it.
  bool carrier() const { return carrier_; }
  // The PC's DTR (from its modem control register); a modem hangs up when it drops.
  void setDtr(bool on, std::uint64_t nowMs);
  // The loop of the phone line behind the internal card: closed is off hook. Dialling is a
  // train of brief openings; an opening that lasts is the line released.
  void setHookClosed(bool closed, std::uint64_t nowMs);

  const QuotesService* service() const { return service_ ? &*service_ : nullptr; }
  const std::string& dialled() const { return dialled_; }
  // Minitel switching: is the link from sender module to receiver module on?
  bool linkOn(std::uint8_t receiver, std::uint8_t sender) const;
  bool commandMode() const { return !online_; }

 private:
  void connectService(std::uint64_t nowMs);
  void dropLine(bool report);
  void pump();
  void minitelByte(std::uint8_t byte, std::uint64_t nowMs);
  void hayesByte(std::uint8_t byte, std::uint64_t nowMs);
  void hayesCommand(const std::string& line, std::uint64_t nowMs);
  void reply(const char* text);
  void serviceByte(std::uint8_t byte);
  void flushHeldPluses();

  FarEndOptions options_;
  PageBook book_;
  std::optional<QuotesService> service_;
  std::string out_;
  bool carrier_ = false;
  bool dtr_ = true;
  bool online_ = false;
  std::uint32_t sessions_ = 0;

  // timers
  std::optional<std::uint64_t> connectAt_;
  std::optional<std::uint64_t> firstPageAt_;
  std::optional<std::uint64_t> escapeAt_;
  std::optional<std::uint64_t> digitEndAt_;
  std::optional<std::uint64_t> onHookAt_;
  bool dialFails_ = false;

  // Minitel
  std::string escape_;  // a protocol sequence being received
  std::set<std::pair<std::uint8_t, std::uint8_t>> linksOff_;

  // Hayes
  std::string commandLine_;
  bool echo_ = true;
  std::uint64_t lastByteMs_ = 0;
  int pluses_ = 0;

  // phone line
  bool loopClosed_ = false;
  bool offHook_ = false;
  int pulses_ = 0;
  std::string dialled_;
};

}  // namespace tv::sim
