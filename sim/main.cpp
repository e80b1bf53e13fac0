// videotex-sim: the far end of the PC's line (a Minitel, a Hayes modem or the phone line
// behind the internal card, then the quotes service) on a pty it makes, a TCP port on the
// loopback, or a serial device. The service account comes from the same settings file as
// the program's (the password is never taken from the command line, where anyone can read
// it); the rest may be given here.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/host_line.h"
#include "platform/input_pump.h"
#include "platform/serial_lines.h"
#include "platform/settings.h"
#include "sim/in_process.h"
#include "tv_version.h"
#include "sim/quote_pages.h"
#include "sim/runner.h"

namespace {

using namespace tv;
using namespace tv::sim;

const char* const USAGE =
    "usage: videotex-sim (--pty | --listen PORT | --device CHEMIN) [--minitel | --hayes | --card]\n"
    "                    [--fault PANNE] [--baud N] [--bind ADRESSE] [--account NOM] [--title TITRE]\n"
    "                    [--kiosk NUMERO] [--hayes-command COMMANDE]\n"
    "                    [--quotes FICHIER | --continue FICHIER.BRS] [--layout 1|2|3|4|mixed]\n"
    "pannes : no-at-answer, no-carrier, no-service, bad-sign-on, silence, garbage, drop-mid-page,\n"
    "         silence-mid-page, many-rows, unknown-stocks, missing-quote, monday\n";

// Set by the signal handler and read by the serving loops, which end at their next test of it.
std::atomic<bool> stopping{false};
// Lets the handler interrupt a wait of the pump; it is -1 until main has a pump, and the handler
// tests for that before it writes.
int wakeDescriptor = -1;

// A signal can land while the pump waits without limit, and the flag alone would not end that
// wait: the byte written wakes the pump. Nothing but a store and write(2) is used, since few calls
// are allowed in a signal handler.
void onSignal(int) {
  stopping = true;
  if (wakeDescriptor >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeDescriptor, &c, 1);
  }
}

// One accepted TCP connection, the far end's side.
class SocketPort final : public SimPort {
 public:
  // Takes over the descriptor. It is closed only in the destructor, even after closed_ is set, so
  // its number cannot pass to another file while the port still exists.
  explicit SocketPort(int fd) : fd_(fd) {}
  ~SocketPort() override { ::close(fd_); }
  int readDescriptor() override { return closed_ ? -1 : fd_; }
  std::size_t receive(std::uint8_t* data, std::size_t size) override {
    if (closed_) return 0;
    ssize_t n = ::recv(fd_, data, size, MSG_DONTWAIT);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed_ = true;
    return 0;
  }
  // May take fewer bytes than given; the count tells the caller what remains. 0 stands for a full
  // buffer as well as a lost connection, and finished() tells the two apart.
  std::size_t send(const std::uint8_t* data, std::size_t size) override {
    if (closed_) return 0;
    ssize_t n = ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) closed_ = true;
    return 0;
  }
  // The connection is the carrier: a far end that drops the line closes it.
  void setCarrier(bool on) override {
    // Carrier off before the first carrier is just a line not yet dialled, so it must not close
    // the socket: off alone leaves it open, on and then off shuts it down.
    if (on) hadCarrier_ = true;
    if (hadCarrier_ && !on) {
      ::shutdown(fd_, SHUT_RDWR);
      closed_ = true;
    }
  }
  bool finished() override { return closed_; }

 private:
  int fd_;
  bool closed_ = false;
  bool hadCarrier_ = false;
};

// options holds the settings' values before parse runs, so whatever the command line leaves out
// keeps them; book is filled after parse, from the final options.
struct Arguments {
  enum class Transport { NONE, PTY, TCP, DEVICE } transport = Transport::NONE;
  std::string device;
  std::string bind = "127.0.0.1";
  int port = 0;
  std::uint32_t baud = 1200;
  FarEndOptions options;
  PageBook book;
};

bool parse(int argc, char** argv, Arguments& a) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Steps i over the value, so it may run only once per option. At the end of argv it gives
    // null: the branch is not taken, no later one matches and the last else refuses, so a final
    // "--listen" ends in the usage text.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--pty") {
      a.transport = Arguments::Transport::PTY;
    } else if (arg == "--listen" && (v = value())) {
      a.transport = Arguments::Transport::TCP;
      a.port = std::atoi(v);
    } else if (arg == "--device" && (v = value())) {
      a.transport = Arguments::Transport::DEVICE;
      a.device = v;
    } else if (arg == "--minitel" || arg == "--hayes" || arg == "--card") {
      a.options.personality = *personalityFromName(arg.substr(2));
    } else if (arg == "--fault" && (v = value())) {
      auto fault = faultFromName(v);
      if (!fault) return false;
      a.options.fault = *fault;
    } else if (arg == "--baud" && (v = value())) {
      a.baud = static_cast<std::uint32_t>(std::atoi(v));
    } else if (arg == "--bind" && (v = value())) {
      a.bind = v;
    } else if (arg == "--account" && (v = value())) {
      a.options.account.account = v;
    } else if (arg == "--title" && (v = value())) {
      a.options.account.title = v;
    } else if (arg == "--kiosk" && (v = value())) {
      a.options.account.kiosk = v;
    } else if (arg == "--quotes" && (v = value())) {
      a.options.quotes = v;
    } else if (arg == "--continue" && (v = value())) {
      a.options.continued = v;
    } else if (arg == "--layout" && (v = value())) {
      std::string layout = v;
      if (layout == "mixed") {
        a.options.layout = LAYOUT_MIXED;
      } else if (layout.size() == 1 && layout[0] >= '1' && layout[0] <= '4') {
        a.options.layout = layout[0] - '0';
      } else {
        return false;
      }
    } else if (arg == "--hayes-command" && (v = value())) {
      a.options.extraCommand = v;
    } else {
      return false;
    }
  }
  // A transport is required; when several are given, the last one stands.
  return a.transport != Arguments::Transport::NONE;
}

void say(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  // Flushed at once, since stdout into a pipe is held in a buffer and a script waiting for the
  // line's name would not see it while the program runs.
  std::fflush(stdout);
}

int serveHostLine(HostLine& line, const Arguments& a, bool modemLines, InputPump& pump) {
  std::string error;
  if (!line.open(&error)) {
    std::fprintf(stderr, "videotex-sim : %s\n", error.c_str());
    return 2;
  }
  // Seven data bits, even parity and one stop bit make ten bits a character with the start bit:
  // 120 characters a second at the default 1200 baud.
  line.setFormat(LineFormat{a.baud, 7, 1, Parity::EVEN});
  say(line.description());
  auto port = hostLinePort(line, modemLines);
  while (!stopping) {
    // Each session gets a new far end, so no dialling or timer state carries over from the one
    // before, while the line itself stays open.
    FarEnd farEnd(a.options, a.book);
    serveFarEnd(farEnd, *port, pump, stopping);
    if (!line.isOpen()) break;
    port = hostLinePort(line, modemLines);
  }
  return 0;
}

int serveTcp(const Arguments& a, InputPump& pump) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(a.port));
  if (::inet_pton(AF_INET, a.bind.c_str(), &address.sin_addr) != 1 ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0) {
    std::fprintf(stderr, "videotex-sim : %s:%d : %s\n", a.bind.c_str(), a.port, std::strerror(errno));
    return 2;
  }
  // With port 0 the system picks a free port; the address is read back here so that the real
  // number is printed.
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  say(a.bind + ":" + std::to_string(ntohs(address.sin_port)));
  bool ready = false;
  InputPump::SourceId source = pump.addSource(listener, [&] { ready = true; });
  // One caller at a time, each with a far end of its own.
  while (!stopping) {
    pump.wait(InputPump::NO_LIMIT);
    // The wait also ends for the signal handler's byte; ready is then false and the loop goes back
    // to test stopping.
    if (!ready) continue;
    ready = false;
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The listener leaves the pump during a session, so a second caller does not disturb it: that
    // caller waits in the listen queue until the source is added again.
    pump.removeSource(source);
    SocketPort port(fd);
    FarEnd farEnd(a.options, a.book);
    serveFarEnd(farEnd, port, pump, stopping);
    source = pump.addSource(listener, [&] { ready = true; });
  }
  ::close(listener);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments a;
  std::string warnings;
  BuiltInSettings settings = loadSettings(".", &warnings);
  if (!warnings.empty()) std::fputs(warnings.c_str(), stderr);
  a.options = farEndOptionsFor(1, settings);
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::puts("videotex-sim (TICKERVUE pour Linux) " TICKERVUE_VERSION);
    return 0;
  }
  if (!parse(argc, argv, a)) {
    std::fputs(USAGE, stderr);
    return 1;
  }
  std::string error;
  // Built once, after parse, because the title, the quotes, the layout and the fault all shape it;
  // every session is given this same book.
  if (!serviceBook(a.options, a.book, &error)) {
    std::fprintf(stderr, "videotex-sim : %s\n", error.c_str());
    return 1;
  }
  InputPump pump;
  wakeDescriptor = pump.notifyDescriptor();
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  switch (a.transport) {
    case Arguments::Transport::PTY: {
      auto line = makeOwnPtyLine();
      // A pty carries no modem control lines, so the port is made without them; the serial device
      // below is served with them.
      return serveHostLine(*line, a, false, pump);
    }
    case Arguments::Transport::DEVICE: {
      auto line = makeSerialDeviceLine(a.device);
      return serveHostLine(*line, a, true, pump);
    }
    case Arguments::Transport::TCP:
      return serveTcp(a, pump);
    case Arguments::Transport::NONE:
      break;
  }
  return 1;
}
