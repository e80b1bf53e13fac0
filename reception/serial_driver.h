#pragma once
// The serial port driver: programs an 8250 UART on COM1-COM4 through the I/O bus, receives by
// interrupt into the ReceiveRing and sends by polling, one byte at a time. The line control
// reads the modem status register and writes the modem control register and the modem card's
// registers itself, through portBase.
//
// The interrupt routine runs in the interrupt context (the line's reader thread); what it
// shares with the foreground is the ring, receiveEnabled and currentPort.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "platform/pc_serial.h"
#include "reception/receive_ring.h"

namespace tv {

inline constexpr int HIGHEST_PORT = 3;
inline constexpr int WRITE_POLL_LIMIT = 1000;
inline constexpr std::array<std::uint16_t, 5> DIVISOR_TABLE = {1536, 96, 48, 24, 12};
inline constexpr std::array<const char*, 5> SPEED_NAMES = {"  75 Bd", "1200 Bd", "2400 Bd",
                                                           "4800 Bd", "9600 Bd"};
// portIrq values: 0 = IRQ 3, 1 = IRQ 4; anything else hooks and unmasks nothing.
inline constexpr std::uint8_t PORT_IRQ3 = 0;
inline constexpr std::uint8_t PORT_IRQ4 = 1;
inline constexpr std::uint8_t VECTOR_IRQ3 = 0x0B;
inline constexpr std::uint8_t VECTOR_IRQ4 = 0x0C;

class SerialDriver {
 public:
  SerialDriver(IoBus& bus, InterruptVectors& vectors, Clock& clock);
  ~SerialDriver();  // shuts down, as the exit chain would
  SerialDriver(const SerialDriver&) = delete;
  SerialDriver& operator=(const SerialDriver&) = delete;

  // Start-up values, the ring emptied, no vector saved, reception off on every port.
  void initSerialDriver();
  // parity 0 odd, 1 even, 2 none.
  void openPort(int port, int speedIndex, int stopBits, int dataBits, int parity);
  bool readByte(int port, std::uint8_t& byte);
  bool writeByte(int port, std::uint8_t byte);
  // Modem status register in the high byte, line status register in the low byte.
  std::uint16_t lineStatus(int port);
  void setReceiveEnabled(int port, bool enabled);
  // Masks the IRQ, drops the modem lines, restores the vectors; only if one was ever hooked.
  void shutdownSerialDriver();

  int currentPort() const { return currentPort_.load(std::memory_order_relaxed); }
  void setCurrentPort(int port);
  std::array<std::uint16_t, 4> portBase{};
  std::array<std::uint8_t, 4> portIrq{};

  // Direct register access for the line control.
  std::uint8_t inPort(std::uint16_t port) { return bus_.in(port); }
  void outPort(std::uint16_t port, std::uint8_t value) { bus_.out(port, value); }
  Clock& clock() { return clock_; }

  // Bytes waiting in the ring.
  int waiting() const { return ring_.count(); }
  ReceiveRing& ring() { return ring_; }
  bool vectorSaved(std::uint8_t vector) const;

  // The interrupt routine, as installed on the vectors.
  static void interruptRoutine(void* driver);

 private:
  void serviceInterrupt();
  std::size_t vectorSlot(std::uint8_t vector) const { return vector == VECTOR_IRQ3 ? 0 : 1; }

  IoBus& bus_;
  InterruptVectors& vectors_;
  Clock& clock_;
  ReceiveRing ring_;
  std::array<std::atomic<bool>, 4> receiveEnabled_{};
  std::atomic<int> currentPort_{0};
  // The base of the port the routine serves, as the foreground last opened or chose it: the
  // routine never reads portBase, which the line devices rewrite while a line may be live.
  std::atomic<std::uint16_t> servedBase_{0x3F8};
  std::array<std::optional<InterruptVector>, 2> savedVectors_{};
  bool shutDown_ = false;
};

}  // namespace tv
