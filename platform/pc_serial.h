#pragma once
// The PC's serial hardware as the program's own driver programs it: an I/O port bus with the
// four 8250 UARTs (COM1 3F8h, COM2 2F8h, COM3 3E8h or 370h, COM4 2E8h or 270h), the master
// 8259's mask (21h) and end-of-interrupt (20h) ports, the interrupt vector table, and the
// internal modem card's four registers 16 bytes below its UART.
//
// Each UART is cabled to a HostLine. A reader thread per open line takes the received bytes
// at the pace of the programmed speed (one character time, start, data, parity and stop bits
// at 115200 / divisor baud; at 1200 baud where the modem card sits, its V.23 line receiving
// at 1200 whatever the UART was given), puts each in the receive buffer register, and when
// the UART's interrupt is enabled (IER bit 0, MCR OUT2, the IRQ's mask bit clear) runs the
// routine on the IRQ's vector, there and then: that thread is the interrupt context. Bytes the UART has not
// taken yet stay in the host's buffers, so a burst is never lost where the PC would not have
// lost it; a byte that finds the previous one unread overruns it, as on the PC.
//
// The transmit register hands each byte to the line; the holding register shows empty only
// while the line is open and has taken the bytes, so a line that cannot be opened makes the
// driver's writes time out.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "platform/host_line.h"
#include "platform/settings.h"

namespace tv {

class IoBus {
 public:
  virtual ~IoBus() = default;
  virtual std::uint8_t in(std::uint16_t port) = 0;
  virtual void out(std::uint16_t port, std::uint8_t value) = 0;
};

// A far pointer of the vector table: a routine and what it serves.
struct InterruptVector {
  void (*routine)(void* data) = nullptr;
  void* data = nullptr;
  bool operator==(const InterruptVector&) const = default;
};

// Setting a vector waits for a routine that runs from it to return, so that whoever unhooks
// its routine may then free what the routine serves.
class InterruptVectors {
 public:
  InterruptVector get(std::uint8_t number) const;
  void set(std::uint8_t number, InterruptVector vector);
  // Runs the routine on the vector, if any; true when there was one.
  bool invoke(std::uint8_t number) const;

 private:
  mutable std::shared_mutex mutex_;
  std::array<InterruptVector, 256> table_{};
};

inline constexpr std::uint16_t PIC_COMMAND_PORT = 0x20;
inline constexpr std::uint16_t PIC_MASK_PORT = 0x21;
inline constexpr std::uint8_t PIC_END_OF_INTERRUPT = 0x20;
inline constexpr std::uint8_t IRQ_VECTOR_BASE = 0x08;  // IRQ n on vector 08h + n
// What the BIOS leaves in the mask: the serial IRQs 3 and 4 masked until a driver wants them.
inline constexpr std::uint8_t PIC_MASK_AT_BOOT = 0xB8;

inline constexpr std::size_t COM_PORT_COUNT = 4;
inline constexpr std::uint32_t UART_CLOCK_BAUD = 115200;  // 1.8432 MHz / 16
// What the modem card's V.23 line delivers towards the PC, whatever its UART's divisor.
inline constexpr std::uint32_t CARD_RECEIVE_BAUD = 1200;

// 8250 register offsets and bits the model knows.
namespace uart {
inline constexpr std::uint8_t RBR_THR = 0, IER = 1, IIR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6,
                              SCR = 7;
inline constexpr std::uint8_t LCR_DLAB = 0x80;
inline constexpr std::uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02, MCR_OUT2 = 0x08;
inline constexpr std::uint8_t LSR_DATA_READY = 0x01, LSR_OVERRUN = 0x02, LSR_THR_EMPTY = 0x20,
                              LSR_TRANSMITTER_EMPTY = 0x40;
inline constexpr std::uint8_t MSR_CARRIER = 0x80;
}  // namespace uart

class SerialHardware final : public IoBus {
 public:
  // Lines may be null: that port has no line and behaves as one that cannot be opened.
  explicit SerialHardware(std::array<std::unique_ptr<HostLine>, COM_PORT_COUNT> lines);
  // The lines of the settings' [serial] entries.
  static std::unique_ptr<SerialHardware> fromSettings(const BuiltInSettings& settings);
  ~SerialHardware() override;
  SerialHardware(const SerialHardware&) = delete;
  SerialHardware& operator=(const SerialHardware&) = delete;

  std::uint8_t in(std::uint16_t port) override;
  void out(std::uint16_t port, std::uint8_t value) override;

  InterruptVectors& vectors() { return vectors_; }
  std::uint8_t picMask() const { return picMask_.load(); }
  unsigned endOfInterruptCount() const { return endOfInterrupts_.load(); }

  // How the board is set up: the IRQ a UART's line is wired to (3 or 4; COM1 and COM3 on 4,
  // COM2 and COM4 on 3 as delivered), and whether the modem card sits on a port (its
  // registers then answer at the 16 bytes below that UART in place of whatever was there).
  void setUartIrq(int com, int irq);
  int uartIrq(int com) const;
  void setModemCardFitted(int com, bool fitted);

  // Opens the port's line now (the UART opens it itself when DTR rises): true when it is open.
  // The reason of the last failure stays in lineError.
  bool openLine(int com);
  std::string lineError(int com) const;
  HostLine* line(int com);
  std::string lineDescription(int com) const;
  // Received bytes go at the programmed speed, or as fast as they come (benchmarks).
  void setPacing(bool paced);

  // A byte that reaches the UART from the line now, as the reader thread hands it on.
  void receive(int com, std::uint8_t byte);
  // The card registers as last written (reg 0 = base - 16 ... 3 = base - 13), for tests.
  std::uint8_t cardRegister(int com, int index) const;

 private:
  struct Uart;
  void raiseIrq(int irq);
  std::uint32_t receiveBaud(const Uart& uart) const;
  void readerLoop(Uart& uart);
  bool openLineLocked(Uart& uart);
  std::uint8_t uartIn(Uart& uart, std::uint8_t offset);
  void uartOut(Uart& uart, std::uint8_t offset, std::uint8_t value);
  bool decodeCard(std::uint16_t port, Uart*& uart, int& index);
  bool decodeUart(std::uint16_t port, Uart*& uart, std::uint8_t& offset);

  std::array<std::unique_ptr<Uart>, COM_PORT_COUNT> uarts_;
  InterruptVectors vectors_;
  std::atomic<std::uint8_t> picMask_{PIC_MASK_AT_BOOT};
  std::atomic<unsigned> endOfInterrupts_{0};
  std::atomic<bool> paced_{true};
};

}  // namespace tv
