#pragma once
// The PC's serial hardware with the far end of every COM port on an in-process cable, the
// driver on it, and a record of what the driver wrote to the bus.
#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/pc_serial.h"
#include "reception/serial_driver.h"

namespace tv {

struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  bool operator==(const PortWrite&) const = default;
};

// Passes everything on and remembers the writes.
class RecordingBus final : public IoBus {
 public:
  explicit RecordingBus(IoBus& inner) : inner_(inner) {}
  std::uint8_t in(std::uint16_t port) override { return inner_.in(port); }
  void out(std::uint16_t port, std::uint8_t value) override {
    if (recording) writes.push_back({port, value});
    inner_.out(port, value);
  }
  std::vector<PortWrite> writes;
  bool recording = true;

 private:
  IoBus& inner_;
};

struct LineRig {
  std::array<std::shared_ptr<InProcessPeer>, COM_PORT_COUNT> far;
  std::unique_ptr<SerialHardware> hardware;
  std::unique_ptr<RecordingBus> bus;
  VirtualClock clock;
  std::unique_ptr<SerialDriver> driver;

  LineRig() {
    std::array<std::unique_ptr<HostLine>, COM_PORT_COUNT> lines;
    for (std::size_t i = 0; i < COM_PORT_COUNT; ++i) {
      auto pair = makeInProcessCable("cable");
      lines[i] = std::move(pair.programEnd);
      far[i] = pair.peerEnd;
    }
    hardware = std::make_unique<SerialHardware>(std::move(lines));
    hardware->setPacing(false);
    bus = std::make_unique<RecordingBus>(*hardware);
    driver = std::make_unique<SerialDriver>(*bus, hardware->vectors(), clock);
  }
  ~LineRig() {
    driver.reset();
    hardware.reset();
  }

  // What the far end got so far.
  std::string farReceived(int com) {
    std::string got;
    std::uint8_t buffer[256];
    while (std::size_t n = far[com]->receive(buffer, sizeof buffer)) got.append(buffer, buffer + n);
    return got;
  }
  // Waits (really) until the ring holds count bytes, or a second passed.
  bool waitRing(int count) {
    for (int i = 0; i < 1000 && driver->waiting() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return driver->waiting() >= count;
  }
};

}  // namespace tv
