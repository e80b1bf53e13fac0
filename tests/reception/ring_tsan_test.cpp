// The receive ring between the interrupt context and the foreground, built with
// ThreadSanitizer: first the ring alone, a producer and a consumer thread at full speed; then
// the driver on the modelled UART, whose reader thread runs the interrupt routine, with the
// foreground reading as the reception loop does. A data race ends the program with
// TSan's exit code.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/pc_serial.h"
#include "platform/serial_lines.h"
#include "reception/receive_ring.h"
#include "reception/serial_driver.h"

namespace {

int failures = 0;
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

void ringAlone() {
  tv::ReceiveRing ring;
  constexpr int BYTES = 2'000'000;
  std::thread producer([&] {
    for (int i = 0; i < BYTES;) {
      if (ring.put(static_cast<std::uint8_t>(i))) ++i;
    }
  });
  int expected = 0;
  bool inOrder = true;
  while (expected < BYTES) {
    std::uint8_t byte;
    if (ring.take(byte)) {
      inOrder = inOrder && byte == static_cast<std::uint8_t>(expected);
      ++expected;
    }
  }
  producer.join();
  check(inOrder, "the consumer takes every byte in order");
  check(ring.count() == 0, "the ring is empty at the end");
}

void driverOnTheUart() {
  auto cable = tv::makeInProcessCable();
  std::shared_ptr<tv::InProcessPeer> far = cable.peerEnd;
  std::array<std::unique_ptr<tv::HostLine>, tv::COM_PORT_COUNT> lines;
  lines[0] = std::move(cable.programEnd);
  tv::SerialHardware hardware(std::move(lines));
  tv::RealClock clock;  // real waits: the line's pacing and the foreground meet
  tv::SerialDriver driver(hardware, hardware.vectors(), clock);
  driver.openPort(0, 4, 1, 8, 2);  // 9600 baud: the foreground keeps up
  driver.setReceiveEnabled(0, true);
  std::string sent;
  for (int i = 0; i < 600; ++i) sent += static_cast<char>('0' + i % 75);
  far->send(sent);
  std::string got;
  for (int spins = 0; got.size() < sent.size() && spins < 5'000'000; ++spins) {
    std::uint8_t byte;
    if (driver.readByte(0, byte))
      got += static_cast<char>(byte);
    else
      std::this_thread::yield();
  }
  if (got != sent) std::fprintf(stderr, "got %zu of %zu bytes\n", got.size(), sent.size());
  check(got == sent, "a paced burst arrives whole and in order");
  driver.shutdownSerialDriver();
}

// Both directions at once on a real pty: the reader thread running the interrupt routine, the
// foreground writing, reading the ring and the modem status as a connection does.
void bothWaysOnAPty() {
  std::array<std::unique_ptr<tv::HostLine>, tv::COM_PORT_COUNT> lines;
  lines[0] = tv::makeOwnPtyLine();
  tv::SerialHardware hardware(std::move(lines));
  hardware.setPacing(false);
  tv::RealClock clock;
  tv::SerialDriver driver(hardware, hardware.vectors(), clock);
  driver.openPort(0, 4, 1, 7, 1);
  driver.setReceiveEnabled(0, true);
  int other = ::open(hardware.lineDescription(0).c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(other, &t);
  cfmakeraw(&t);
  tcsetattr(other, TCSANOW, &t);
  std::thread far([&] {
    const std::string chunk(50, 'p');
    for (int i = 0; i < 200; ++i) {
      [[maybe_unused]] ssize_t n = ::write(other, chunk.data(), chunk.size());
      pollfd p{other, POLLIN, 0};
      if (::poll(&p, 1, 10) == 1) {
        char echo[64];
        [[maybe_unused]] ssize_t m = ::read(other, echo, sizeof echo);
      }
    }
  });
  int got = 0;
  for (int i = 0; i < 200; ++i) {
    check(driver.writeByte(0, 'k'), "the transmitter takes the byte");
    driver.lineStatus(0);
    std::uint8_t byte;
    while (driver.readByte(0, byte)) ++got;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  far.join();
  check(got > 0, "bytes came in while the foreground wrote");
  ::close(other);
}

}  // namespace

int main() {
  ringAlone();
  driverOnTheUart();
  bothWaysOnAPty();
  if (failures == 0) std::puts("ring and driver: no race, nothing lost");
  return failures == 0 ? 0 : 1;
}
