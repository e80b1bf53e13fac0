#pragma once
// The quotes service behind the kiosk: the sign-on form first, then the menu with the
// service's title and the pages of its PageBook, driven by typed characters and Minitel
// function keys (SEP and a letter). Connexion/Fin says goodbye and ends with SEP 59h. The
// service only sees bytes and answers bytes; the line in front of it (a Minitel, a modem,
// the phone line) is the FarEnd's business.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/service_pages.h"

namespace tv::sim {

// What can be made to go wrong on demand.
enum class Fault : std::uint8_t {
  NONE,
  NO_AT_ANSWER,   // the modem never answers a command
  NO_CARRIER,     // dialling never brings a carrier
  NO_SERVICE,     // the carrier comes but the service never speaks
  BAD_SIGN_ON,    // every account and password is refused
  SILENCE,        // the service falls silent once signed on
  GARBAGE,        // every page after the sign-on comes behind a burst of noise
  DROP_MID_PAGE,  // the line drops half-way through the first page after the sign-on
  SILENCE_MID_PAGE,  // the first page after the sign-on stops half-way, and nothing more comes
  // Faults of the quote pages themselves (see quote_pages.h):
  MANY_ROWS,       // more than a thousand quote rows
  UNKNOWN_STOCKS,  // two stocks that the quotes did not have
  MISSING_QUOTE,   // the first stock's latest quote is missing (a dot leader through the field)
  MONDAY,          // the page date is a Monday, the reference day the Friday before
};
std::optional<Fault> faultFromName(std::string_view name);
const char* faultName(Fault fault);

// Text on the line is code page 437 bytes, as the PC sends it.
struct ServiceAccount {
  std::string kiosk = "3615";
  std::string account = "TICKERVUE";
  std::string password = "K4QZ9TR2";
  std::string title = "BOURSE PLUS";
};

class QuotesService {
 public:
  QuotesService(ServiceAccount account, PageBook book, Fault fault = Fault::NONE, std::uint32_t seed = 1);

  // The sign-on form goes out (the form takes keys from construction on).
  void start();
  void receive(std::uint8_t byte);
  // What the service sent since the last call.
  std::string takeOutput();

  // Connexion/Fin was pressed; the line goes down once the output is sent.
  bool ended() const { return ended_; }
  // The line is to drop now, whatever is still to send (the mid-page fault).
  bool dropNow() const { return drop_; }
  bool signedOn() const { return state_ == State::PAGES; }
  const std::string& currentPage() const { return page_; }

 private:
  enum class State : std::uint8_t { IDLE, ACCOUNT, PASSWORD, PAGES };

  void functionKey(std::uint8_t letter);
  void typed(std::uint8_t c);
  void checkSignOn();
  void show(const std::string& name);
  void send(std::string_view bytes) { out_.append(bytes); }
  void resetSignOnForm();
  bool mute() const;

  ServiceAccount account_;
  PageBook book_;
  Fault fault_;
  std::uint32_t noise_;
  State state_ = State::IDLE;
  bool sepPending_ = false;
  bool ended_ = false;
  bool drop_ = false;
  bool silent_ = false;
  int pagesShown_ = 0;
  std::string accountTyped_, passwordTyped_, choiceTyped_;
  std::string page_;
  std::string out_;
};

}  // namespace tv::sim
