#include "sim/far_end.h"

#include <algorithm>
#include <cctype>

namespace tv::sim {

namespace {

constexpr std::uint8_t ESC = 0x1B;
// Minitel switching commands (PRO3): ESC 3Bh, 60h off / 61h on, receiver, sender; the
// Minitel answers with ESC 3Bh 63h, the receiver and its status.
constexpr std::uint8_t PRO1 = 0x39, PRO2 = 0x3A, PRO3 = 0x3B;
constexpr std::uint8_t SWITCH_OFF = 0x60, SWITCH_ON = 0x61, SWITCH_STATUS = 0x63;
constexpr std::uint8_t FIRST_SENDER = 0x50, LAST_SENDER = 0x53;
// A pulse train is one digit until the line stays closed this long.
constexpr std::uint32_t INTER_DIGIT_MS = 300;
// A dialling pulse opens the loop for some 66 ms; this long open is the handset put down.
constexpr std::uint32_t ON_HOOK_MS = 200;

std::string withoutBlanksUpper(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return r;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::optional<Personality> personalityFromName(std::string_view name) {
  if (name == "minitel") return Personality::MINITEL;
  if (name == "hayes") return Personality::HAYES;
  if (name == "card" || name == "phone-line") return Personality::PHONE_LINE;
  return std::nullopt;
}

FarEnd::FarEnd(FarEndOptions options, PageBook book) : options_(std::move(options)), book_(std::move(book)) {
  // The Minitel's user has dialled the kiosk by hand before the PC does anything.
  if (options_.personality == Personality::MINITEL) {
    carrier_ = true;
    connectService(0);
  }
}

bool FarEnd::linkOn(std::uint8_t receiver, std::uint8_t sender) const {
  return !linksOff_.contains({receiver, sender});
}

void FarEnd::connectService(std::uint64_t nowMs) {
  ++sessions_;
  service_.emplace(options_.account, book_, options_.fault, options_.seed + sessions_);
  carrier_ = true;
  if (options_.personality == Personality::MINITEL) {
    service_->start();
    pump();
    return;
  }
  firstPageAt_ = nowMs + options_.firstPageMs;
  lastByteMs_ = nowMs;
  if (options_.personality == Personality::HAYES) {
    online_ = true;
    reply("CONNECT 1200");
  }
}

void FarEnd::dropLine(bool report) {
  service_.reset();
  firstPageAt_.reset();
  escapeAt_.reset();
  pluses_ = 0;
  if (options_.personality == Personality::MINITEL) return;  // the cable is still there
  carrier_ = false;
  if (options_.personality == Personality::HAYES) {
    bool wasOnline = online_;
    online_ = false;
    if (report || wasOnline) reply("NO CARRIER");
  }
}

void FarEnd::pump() {
  if (!service_) return;
  out_ += service_->takeOutput();
  if (service_->dropNow() || service_->ended()) dropLine(true);
}

void FarEnd::reply(const char* text) {
  out_ += "\r\n";
  out_ += text;
  out_ += "\r\n";
}

void FarEnd::serviceByte(std::uint8_t byte) {
  if (!service_) return;
  service_->receive(byte);
  pump();
}

std::string FarEnd::toPc() { return std::exchange(out_, {}); }

void FarEnd::fromPc(std::uint8_t byte, std::uint64_t nowMs) {
  advance(nowMs);
  switch (options_.personality) {
    case Personality::MINITEL:
      minitelByte(byte, nowMs);
      break;
    case Personality::HAYES:
      hayesByte(byte, nowMs);
      break;
    case Personality::PHONE_LINE:
      if (carrier_) serviceByte(byte);
      break;
  }
}

void FarEnd::minitelByte(std::uint8_t byte, std::uint64_t nowMs) {
  if (escape_.empty() && byte != ESC) {
    serviceByte(byte);
    return;
  }
  escape_.push_back(static_cast<char>(byte));
  if (escape_.size() < 2) return;
  auto second = static_cast<std::uint8_t>(escape_[1]);
  std::size_t length = second == PRO1 ? 3 : second == PRO2 ? 4 : second == PRO3 ? 5 : 0;
  if (length == 0) {
    // Not a protocol command: the service sees it.
    std::string bytes = std::exchange(escape_, {});
    for (char c : bytes) serviceByte(static_cast<std::uint8_t>(c));
    return;
  }
  if (escape_.size() < length) return;
  std::string command = std::exchange(escape_, {});
  if (second == PRO3) {
    auto action = static_cast<std::uint8_t>(command[2]);
    auto receiver = static_cast<std::uint8_t>(command[3]);
    auto sender = static_cast<std::uint8_t>(command[4]);
    if (action == SWITCH_OFF) linksOff_.insert({receiver, sender});
    if (action == SWITCH_ON) linksOff_.erase({receiver, sender});
    if (action == SWITCH_OFF || action == SWITCH_ON) {
      std::uint8_t status = 0x40;
      for (std::uint8_t s = FIRST_SENDER; s <= LAST_SENDER; ++s)
        if (linkOn(receiver, s)) status |= static_cast<std::uint8_t>(1u << (s - FIRST_SENDER));
      out_ += std::string{static_cast<char>(ESC), static_cast<char>(PRO3), static_cast<char>(SWITCH_STATUS),
                          static_cast<char>(receiver), static_cast<char>(status)};
    }
  }
  // The PC is taking the Minitel in hand again after a Connexion/Fin: its user has dialled.
  if (!service_) connectService(nowMs);
}

void FarEnd::flushHeldPluses() {
  int held = std::exchange(pluses_, 0);
  escapeAt_.reset();
  for (int i = 0; i < held; ++i) serviceByte('+');
}

void FarEnd::hayesByte(std::uint8_t byte, std::uint64_t nowMs) {
  if (online_) {
    // "+++" counts as the escape only after a guard time of silence, and only once the same
    // silence has followed it (escapeAt_); anything else and the pluses were data.
    if (byte == '+' && pluses_ < 3 && (pluses_ > 0 || nowMs - lastByteMs_ >= options_.guardMs)) {
      ++pluses_;
      lastByteMs_ = nowMs;
      if (pluses_ == 3) escapeAt_ = nowMs + options_.guardMs;
      return;
    }
    flushHeldPluses();
    lastByteMs_ = nowMs;
    serviceByte(byte);
    return;
  }
  // A modem whose terminal is not ready (DTR low) does not listen; nor while it dials.
  if (options_.fault == Fault::NO_AT_ANSWER || !dtr_ || connectAt_) return;
  if (echo_) out_.push_back(static_cast<char>(byte));
  if (byte == '\r') {
    std::string line = std::exchange(commandLine_, {});
    if (line.size() >= 2 && std::toupper(static_cast<unsigned char>(line[0])) == 'A' &&
        std::toupper(static_cast<unsigned char>(line[1])) == 'T')
      hayesCommand(line, nowMs);
    return;
  }
  if (byte == '\n') return;
  if (byte == 0x08) {
    if (!commandLine_.empty()) commandLine_.pop_back();
    return;
  }
  char c = static_cast<char>(std::toupper(byte));
  if (commandLine_.empty() && c != 'A') return;  // a modem listens from "AT" on
  if (commandLine_.size() == 1 && c != 'T') {
    commandLine_.clear();
    if (c == 'A') commandLine_.push_back('A');
    return;
  }
  commandLine_.push_back(static_cast<char>(byte));
}

void FarEnd::hayesCommand(const std::string& line, std::uint64_t nowMs) {
  std::string command = withoutBlanksUpper(line);
  if (!options_.extraCommand.empty() && command == withoutBlanksUpper(options_.extraCommand)) {
    reply("OK");
    return;
  }
  auto digits = [&](std::size_t& i) {
    while (i < command.size() && std::isdigit(static_cast<unsigned char>(command[i]))) ++i;
  };
  for (std::size_t i = 2; i < command.size();) {
    char c = command[i++];
    switch (c) {
      case 'Z':
        echo_ = true;
        digits(i);
        break;
      case 'E':
        echo_ = !(i < command.size() && command[i] == '0');
        digits(i);
        break;
      case 'B': case 'L': case 'M': case 'X': case 'Q': case 'V': case 'N':
        digits(i);
        break;
      case 'H':
        digits(i);
        if (carrier_) dropLine(false);
        break;
      case 'O':
        digits(i);
        if (!carrier_) {
          reply("ERROR");
          return;
        }
        online_ = true;
        lastByteMs_ = nowMs;
        reply("CONNECT 1200");
        return;
      case '\\': case '&':
        if (i >= command.size()) {
          reply("ERROR");
          return;
        }
        ++i;
        digits(i);
        break;
      case 'S':
        digits(i);
        if (i < command.size() && command[i] == '=') {
          ++i;
          digits(i);
        } else if (i < command.size() && command[i] == '?') {
          ++i;
        }
        break;
      case 'D': {
        dialled_.clear();
        for (std::size_t k = i; k < command.size(); ++k)
          if (std::isdigit(static_cast<unsigned char>(command[k]))) dialled_.push_back(command[k]);
        dialFails_ = options_.fault == Fault::NO_CARRIER || !endsWith(dialled_, options_.account.kiosk);
        connectAt_ = nowMs + options_.dialMs;
        return;  // the answer is CONNECT or NO CARRIER, once dialling is over
      }
      default:
        reply("ERROR");
        return;
    }
  }
  reply("OK");
}

void FarEnd::setDtr(bool on, std::uint64_t nowMs) {
  advance(nowMs);
  dtr_ = on;
  if (on || options_.personality != Personality::HAYES) return;
  connectAt_.reset();
  if (carrier_) {
    online_ = false;
    dropLine(true);
  }
}

void FarEnd::setHookClosed(bool closed, std::uint64_t nowMs) {
  if (options_.personality != Personality::PHONE_LINE) return;
  advance(nowMs);
  if (closed == loopClosed_) return;
  loopClosed_ = closed;
  if (!closed) {
    onHookAt_ = nowMs + ON_HOOK_MS;
    if (carrier_) return;  // a blip on a connected line means nothing to the exchange
    digitEndAt_.reset();
    connectAt_.reset();
    if (offHook_) ++pulses_;
    return;
  }
  onHookAt_.reset();
  if (!offHook_) {
    // Lifted: a new call.
    offHook_ = true;
    dialled_.clear();
    pulses_ = 0;
    return;
  }
  if (pulses_ > 0 && !carrier_) digitEndAt_ = nowMs + INTER_DIGIT_MS;
}

std::optional<std::uint64_t> FarEnd::nextEventMs() const {
  std::optional<std::uint64_t> next;
  for (const auto& t : {connectAt_, firstPageAt_, escapeAt_, digitEndAt_, onHookAt_})
    if (t && (!next || *t < *next)) next = t;
  return next;
}

void FarEnd::advance(std::uint64_t nowMs) {
  for (;;) {
    auto next = nextEventMs();
    if (!next || *next > nowMs) return;
    std::uint64_t t = *next;
    if (digitEndAt_ && *digitEndAt_ == t) {
      digitEndAt_.reset();
      dialled_.push_back(static_cast<char>('0' + pulses_ % 10));
      pulses_ = 0;
      if (options_.fault != Fault::NO_CARRIER && endsWith(dialled_, options_.account.kiosk))
        connectAt_ = t + options_.dialMs;
    } else if (connectAt_ && *connectAt_ == t) {
      connectAt_.reset();
      if (options_.personality == Personality::HAYES && dialFails_)
        reply("NO CARRIER");
      else
        connectService(t);
    } else if (firstPageAt_ && *firstPageAt_ == t) {
      firstPageAt_.reset();
      if (service_) {
        service_->start();
        pump();
      }
    } else if (onHookAt_ && *onHookAt_ == t) {
      onHookAt_.reset();
      offHook_ = false;
      pulses_ = 0;
      digitEndAt_.reset();
      connectAt_.reset();
      dropLine(false);
    } else if (escapeAt_ && *escapeAt_ == t) {
      escapeAt_.reset();
      pluses_ = 0;
      online_ = false;
      reply("OK");
    }
  }
}

}  // namespace tv::sim
