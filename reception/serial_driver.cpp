/*
 * Drives a UART through the I/O bus, receiving by interrupt and sending by polling. openPort hooks
 * the IRQ's vector, sets the line format and turns the receive interrupt on; serviceInterrupt then
 * moves incoming bytes into the single ring that readByte empties. The interrupt side takes its
 * register base from servedBase_, which the foreground stores again whenever it opens or chooses a
 * port. shutdownSerialDriver quiets the current port and puts the saved vectors back.
 */
#include "reception/serial_driver.h"

namespace tv {

using namespace uart;

namespace {
constexpr std::array<std::uint16_t, 4> START_PORT_BASE = {0x3F8, 0x2F8, 0x370, 0x270};
constexpr std::array<std::uint8_t, 4> START_PORT_IRQ = {PORT_IRQ4, PORT_IRQ3, PORT_IRQ3, PORT_IRQ3};
constexpr std::uint32_t SETTLE_MS = 10;

std::uint8_t irqVector(std::uint8_t irq) { return irq == PORT_IRQ3 ? VECTOR_IRQ3 : VECTOR_IRQ4; }
// The interrupt controller's mask has one bit per IRQ: bit 3 is 08h, bit 4 is 10h. Any value but
// PORT_IRQ3 counts as IRQ 4 here, so callers check portIrq first.
std::uint8_t irqMaskBit(std::uint8_t irq) { return irq == PORT_IRQ3 ? 0x08 : 0x10; }
}  // namespace

SerialDriver::SerialDriver(IoBus& bus, InterruptVectors& vectors, Clock& clock)
    : bus_(bus), vectors_(vectors), clock_(clock) {
  initSerialDriver();
}

SerialDriver::~SerialDriver() { shutdownSerialDriver(); }

void SerialDriver::initSerialDriver() {
  portBase = START_PORT_BASE;
  portIrq = START_PORT_IRQ;
  servedBase_.store(portBase[currentPort()]);
  savedVectors_ = {};
  ring_.reset();
  for (auto& enabled : receiveEnabled_) enabled.store(false);
  shutDown_ = false;
}

// The number wraps into the table, so 5 selects port 1. A later change to portBase stays unseen by
// the interrupt routine until servedBase_ is stored again.
void SerialDriver::setCurrentPort(int port) {
  currentPort_.store(port & 3, std::memory_order_relaxed);
  servedBase_.store(portBase[port & 3]);
}

bool SerialDriver::vectorSaved(std::uint8_t vector) const {
  return savedVectors_[vectorSlot(vector)].has_value();
}

void SerialDriver::openPort(int port, int speedIndex, int stopBits, int dataBits, int parity) {
  port &= 3;
  const std::uint16_t base = portBase[port];
  const std::uint8_t irq = portIrq[port];
  const InterruptVector ours{&SerialDriver::interruptRoutine, this};
  const bool hooks = irq == PORT_IRQ3 || irq == PORT_IRQ4;
  if (hooks) {
    const std::uint8_t vector = irqVector(irq);
    InterruptVector found = vectors_.get(vector);
    // Saved only the first time, so that shutdown puts back what was there before us.
    if (!(found == ours)) savedVectors_[vectorSlot(vector)] = found;
    vectors_.set(vector, ours);
  }
  const std::uint16_t divisor = DIVISOR_TABLE[static_cast<std::size_t>(speedIndex) % DIVISOR_TABLE.size()];
  // While DLAB is set, the first two registers are the divisor latch. Speed index 1 gives 96, sent
  // as 00h then 60h: 115200 / 96 = 1200 Bd.
  bus_.out(base + LCR, LCR_DLAB);
  bus_.out(base + IER, static_cast<std::uint8_t>(divisor >> 8));
  bus_.out(base + RBR_THR, static_cast<std::uint8_t>(divisor & 0xFF));
  // Seven data bits, one stop bit and even parity give 02h | 00h | 18h = 1Ah. DLAB is clear in
  // this value, so writing it brings the data and interrupt registers back.
  std::uint8_t lcr = static_cast<std::uint8_t>(((dataBits - 5) & 3) | (((stopBits - 1) & 1) << 2));
  if (parity == 0) lcr |= 0x08;
  if (parity == 1) lcr |= 0x18;
  bus_.out(base + LCR, lcr);
  // Reading these registers clears conditions still pending in the UART before its interrupt is
  // let through.
  bus_.in(base + RBR_THR);
  bus_.in(base + IIR);
  bus_.in(base + LSR);
  bus_.in(base + MSR);
  if (hooks) {
    bus_.out(PIC_MASK_PORT, static_cast<std::uint8_t>(bus_.in(PIC_MASK_PORT) & ~irqMaskBit(irq)));
  }
  bus_.out(base + MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
  bus_.out(base + IER, 0x01);
  servedBase_.store(portBase[currentPort()]);
  clock_.sleepMs(SETTLE_MS);
  ring_.discard();
  shutDown_ = false;
}

bool SerialDriver::readByte(int, std::uint8_t& byte) { return ring_.take(byte); }

bool SerialDriver::writeByte(int port, std::uint8_t byte) {
  port &= 3;
  for (int poll = 0; poll <= WRITE_POLL_LIMIT; ++poll) {
    if (lineStatus(port) & LSR_THR_EMPTY) {
      bus_.out(portBase[port] + RBR_THR, byte);
      return true;
    }
  }
  return false;
}

std::uint16_t SerialDriver::lineStatus(int port) {
  const std::uint16_t base = portBase[port & 3];
  const std::uint8_t lsr = bus_.in(base + LSR);
  const std::uint8_t msr = bus_.in(base + MSR);
  return static_cast<std::uint16_t>((msr << 8) | lsr);
}

void SerialDriver::setReceiveEnabled(int port, bool enabled) {
  receiveEnabled_[port & 3].store(enabled, std::memory_order_relaxed);
}

void SerialDriver::shutdownSerialDriver() {
  if (shutDown_ || (!savedVectors_[0] && !savedVectors_[1])) return;
  const int port = currentPort();
  const std::uint16_t base = portBase[port];
  // The UART is silenced and its IRQ masked before the old handlers return, so they are not called
  // for this port's bytes.
  bus_.out(base + MCR, 0x00);
  bus_.out(base + IER, 0x00);
  const std::uint8_t irq = portIrq[port];
  if (irq == PORT_IRQ3 || irq == PORT_IRQ4)
    bus_.out(PIC_MASK_PORT, static_cast<std::uint8_t>(bus_.in(PIC_MASK_PORT) | irqMaskBit(irq)));
  if (savedVectors_[0]) vectors_.set(VECTOR_IRQ3, *savedVectors_[0]);
  if (savedVectors_[1]) vectors_.set(VECTOR_IRQ4, *savedVectors_[1]);
  shutDown_ = true;
}

void SerialDriver::interruptRoutine(void* driver) {
  static_cast<SerialDriver*>(driver)->serviceInterrupt();
}

void SerialDriver::serviceInterrupt() {
  const int port = currentPort();
  const std::uint16_t base = servedBase_.load();
  // The line status must be read before the data register, because taking the byte clears the
  // data-ready bit.
  const std::uint8_t lsr = bus_.in(base + LSR);
  bus_.in(base + MSR);
  bus_.in(base + IIR);
  const std::uint8_t byte = bus_.in(base + RBR_THR);
  if ((lsr & LSR_DATA_READY) && receiveEnabled_[port].load(std::memory_order_relaxed))
    ring_.put(byte);  // a full ring drops it, unmarked
  // Sent even when no byte was kept; without it the controller would hold back further interrupts
  // of this level.
  bus_.out(PIC_COMMAND_PORT, PIC_END_OF_INTERRUPT);
}

}  // namespace tv
