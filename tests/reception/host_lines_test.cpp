// The COM port on real host lines: our pty, someone else's pty, a TCP videotex server; the
// pace of the programmed speed; and a whole Hayes connection against a modem played on a pty.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/serial_lines.h"
#include "reception/line_devices.h"
#include "tests/reception/line_fixture.h"

namespace tv {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

struct RealRig {
  RealClock clock;
  std::unique_ptr<SerialHardware> hardware;
  std::unique_ptr<SerialDriver> driver;
  explicit RealRig(std::unique_ptr<HostLine> com1) {
    std::array<std::unique_ptr<HostLine>, COM_PORT_COUNT> lines;
    lines[0] = std::move(com1);
    hardware = std::make_unique<SerialHardware>(std::move(lines));
    driver = std::make_unique<SerialDriver>(*hardware, hardware->vectors(), clock);
  }
  ~RealRig() {
    driver.reset();
    hardware.reset();
  }
  bool carrier() { return (driver->lineStatus(0) & 0x8000) != 0; }
  std::string readFor(std::size_t count, std::chrono::milliseconds limit = 3000ms) {
    std::string got;
    auto end = SteadyClock::now() + limit;
    while (got.size() < count && SteadyClock::now() < end) {
      std::uint8_t byte;
      if (driver->readByte(0, byte))
        got += static_cast<char>(byte);
      else
        std::this_thread::sleep_for(1ms);
    }
    return got;
  }
  void send(const std::string& bytes) {
    for (char c : bytes) ASSERT_TRUE(driver->writeByte(0, static_cast<std::uint8_t>(c)));
  }
};

int openRaw(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

std::string readFd(int fd, std::size_t count, int limitMs = 3000) {
  std::string got;
  auto end = SteadyClock::now() + std::chrono::milliseconds(limitMs);
  while (got.size() < count && SteadyClock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char buffer[256];
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return got;
}

void writeFd(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(OwnPty, SaysItsPathAndHasCarrierWhileTheOtherSideIsOpen) {
  RealRig rig(makeOwnPtyLine());
  rig.driver->openPort(0, 4, 1, 7, 1);
  rig.driver->setReceiveEnabled(0, true);
  const std::string path = rig.hardware->lineDescription(0);
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  EXPECT_FALSE(rig.carrier());

  int other = openRaw(path);
  ASSERT_GE(other, 0);
  EXPECT_TRUE(rig.carrier());
  rig.send("ATZ\r");
  EXPECT_EQ(readFd(other, 4), "ATZ\r");
  writeFd(other, "OK\r\n");
  EXPECT_EQ(rig.readFor(4), "OK\r\n");

  ::close(other);
  EXPECT_FALSE(rig.carrier());
}

TEST(OtherPty, HasCarrierWhileItsOwnerHoldsIt) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string path = ptsname(master);
  {
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
  }
  SerialLineSetting setting{SerialLineSetting::Kind::PTY, path, "", 0};
  RealRig rig(makeHostLine(setting));
  rig.driver->openPort(0, 4, 1, 7, 1);
  rig.driver->setReceiveEnabled(0, true);
  EXPECT_TRUE(rig.carrier());
  rig.send("\x13I");
  EXPECT_EQ(readFd(master, 2), "\x13I");
  writeFd(master, "page");
  EXPECT_EQ(rig.readFor(4), "page");
  ::close(master);
  EXPECT_FALSE(rig.carrier());
}

// A serial device takes its speed and format from the divisor and the line control register.
// (A pty's slave stands in for the device: a tty with termios and no modem lines, which reads
// as carrier present. Its driver keeps 8 data bits without parity whatever it is told, so only
// the speed and the stop bits show here.)
TEST(SerialDevice, TermiosFollowsTheDivisorAndTheLineControl) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  RealRig rig(makeSerialDeviceLine(ptsname(master)));
  struct Case {
    int speed, stop, data, parity;
    speed_t baud;
    bool twoStops;
  };
  for (const Case& c : {Case{1, 1, 7, 1, B1200, false}, Case{0, 1, 7, 0, B75, false},
                        Case{4, 2, 8, 2, B9600, true}}) {
    rig.driver->openPort(0, c.speed, c.stop, c.data, c.parity);
    termios t{};
    ASSERT_EQ(tcgetattr(master, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.baud);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
    EXPECT_EQ(t.c_lflag & ICANON, 0u);  // raw: no line editing between us and the line
  }
  EXPECT_TRUE(rig.carrier());
  rig.send("AT\r");
  EXPECT_EQ(readFd(master, 3), "AT\r");
  ::close(master);
}

TEST(HostLines, ALineThatCannotBeOpenedFailsWritesAndTheConnection) {
  for (const SerialLineSetting& setting :
       {SerialLineSetting{SerialLineSetting::Kind::PTY, "/dev/pts/987654", "", 0},
        SerialLineSetting{SerialLineSetting::Kind::DEVICE, "/nonexistent/ttyS9", "", 0},
        SerialLineSetting{SerialLineSetting::Kind::TCP, "", "127.0.0.1", 1},
        SerialLineSetting{SerialLineSetting::Kind::SIM, "", "", 0}}) {
    clearInProcessLine();
    RealRig rig(makeHostLine(setting));
    VirtualClock time;
    LineContext line{*rig.driver, time, nullptr, nullptr, nullptr, rig.hardware.get()};
    LineDevice minitel(line);
    EXPECT_EQ(minitel.connect(""), CONNECT_DEVICE_FAILED) << setting.device << setting.host;
    EXPECT_FALSE(rig.driver->writeByte(0, 'A'));
    EXPECT_NE(rig.hardware->lineError(0), "");
  }
}

class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  std::uint16_t port() const { return port_; }
  int accept(int limitMs = 2000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, limitMs) <= 0) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(TcpLine, CarrierWhileConnectedAndDtrDropCloses) {
  Listener server;
  RealRig rig(makeTcpLine("127.0.0.1", server.port()));
  rig.driver->openPort(0, 4, 1, 7, 1);  // DTR up: connects
  rig.driver->setReceiveEnabled(0, true);
  int peer = server.accept();
  ASSERT_GE(peer, 0);
  EXPECT_TRUE(rig.carrier());
  writeFd(peer, "\x0c" "3615");
  EXPECT_EQ(rig.readFor(5), "\x0c" "3615");
  rig.send("BOURSE");
  EXPECT_EQ(readFd(peer, 6), "BOURSE");

  rig.driver->outPort(0x3F8 + 4, 0x00);  // DTR down
  EXPECT_EQ(readFd(peer, 1, 1000), "");  // end of stream
  EXPECT_FALSE(rig.carrier());
  ::close(peer);

  rig.driver->outPort(0x3F8 + 4, 0x0B);  // DTR up again: a new connection
  int again = server.accept();
  ASSERT_GE(again, 0);
  EXPECT_TRUE(rig.carrier());
  ::close(again);  // the server hangs up
  rig.readFor(1, 200ms);
  EXPECT_FALSE(rig.carrier());
}

// A burst from the far end comes in at the programmed speed, and none of it is lost while the
// foreground reads as the reception does.
TEST(Pacing, ReceivedBytesComeAtTheProgrammedSpeed) {
  RealRig rig(makeOwnPtyLine());
  rig.driver->openPort(0, 1, 1, 7, 1);  // 1200 baud, 10 bits a character: 120 a second
  rig.driver->setReceiveEnabled(0, true);
  int other = openRaw(rig.hardware->lineDescription(0));
  ASSERT_GE(other, 0);
  const std::string burst(60, 'x');
  auto start = SteadyClock::now();
  writeFd(other, burst);
  EXPECT_EQ(rig.readFor(60), burst);
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  EXPECT_GT(seconds, 0.45);
  EXPECT_LT(seconds, 1.0);

  rig.driver->openPort(0, 4, 1, 7, 1);  // 9600 baud: 960 a second, the ring holds 200
  std::string big;
  for (int i = 0; i < 1500; ++i) big += static_cast<char>('a' + i % 26);
  writeFd(other, big);
  EXPECT_EQ(rig.readFor(big.size(), 5000ms), big);
  ::close(other);
}

// The modem card's V.23 line brings the service in at 1200 baud though its UART is programmed
// for the 75 baud the PC sends at; a UART at 75 baud with no card takes 75 baud's time.
TEST(Pacing, TheModemCardReceivesAtTwelveHundredBaud) {
  struct Case {
    bool card;
    std::size_t bytes;
    double atLeast, atMost;  // seconds
  };
  for (const Case& c : {Case{false, 6, 0.7, 1.3}, Case{true, 60, 0.45, 1.0}}) {
    SCOPED_TRACE(c.card ? "card" : "no card");
    RealRig rig(makeOwnPtyLine());
    rig.hardware->setModemCardFitted(0, c.card);
    rig.driver->openPort(0, 0, 1, 7, 1);  // speed index 0: divisor 1536, 75 baud
    rig.driver->setReceiveEnabled(0, true);
    int other = openRaw(rig.hardware->lineDescription(0));
    ASSERT_GE(other, 0);
    const std::string burst(c.bytes, 'x');
    auto start = SteadyClock::now();
    writeFd(other, burst);
    EXPECT_EQ(rig.readFor(c.bytes), burst);
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    EXPECT_GT(seconds, c.atLeast);
    EXPECT_LT(seconds, c.atMost);
    ::close(other);
  }
}

// A Hayes modem and the service, played on a pty in real time.
TEST(HayesOnPty, ConnectsAndSignsOn) {
  RealRig rig(makeOwnPtyLine());
  rig.hardware->openLine(0);
  int modem = openRaw(rig.hardware->lineDescription(0));
  ASSERT_GE(modem, 0);
  std::atomic<bool> stop{false};
  std::thread far([&] {
    std::string heard;
    auto ends = [&](const std::string& s) {
      return heard.size() >= s.size() && heard.compare(heard.size() - s.size(), s.size(), s) == 0;
    };
    while (!stop) {
      pollfd p{modem, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char c;
      if (::read(modem, &c, 1) != 1) break;
      heard += c;
      if (ends("ATZ\r") || ends("ATB2\r")) writeFd(modem, "\r\nOK\r\n");
      if (ends("ATDP,3615\r")) {
        writeFd(modem, "\r\nCONNECT 1200\r\n");
        std::this_thread::sleep_for(2200ms);  // past the 1.5 s of carrier
        writeFd(modem, "\x0c\x1f\x41\x41 TELETEL 3");
      }
      if (ends("TICKERVUE\x13H")) writeFd(modem, "TICKERVUE");
      if (ends("K4QZ9TR2\x13" "A")) writeFd(modem, "\x0c BOURSE PLUS ");
    }
  });
  ServiceAccount account;
  LineContext line{*rig.driver, rig.clock, nullptr, nullptr, &account, rig.hardware.get()};
  auto device = makeLineDevice(4, line, 0, {});
  EXPECT_EQ(device->connect(""), CONNECT_OK);
  stop = true;
  far.join();
  ::close(modem);
}

}  // namespace
}  // namespace tv
