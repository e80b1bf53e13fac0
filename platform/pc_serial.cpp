#include "platform/pc_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tv {

using namespace uart;
using SteadyClock = std::chrono::steady_clock;

InterruptVector InterruptVectors::get(std::uint8_t number) const {
  std::shared_lock lock(mutex_);
  return table_[number];
}

void InterruptVectors::set(std::uint8_t number, InterruptVector vector) {
  std::unique_lock lock(mutex_);
  table_[number] = vector;
}

bool InterruptVectors::invoke(std::uint8_t number) const {
  std::shared_lock lock(mutex_);
  const InterruptVector vector = table_[number];
  if (!vector.routine) return false;
  vector.routine(vector.data);
  return true;
}

struct SerialHardware::Uart {
  int com = 0;
  std::atomic<int> irq{4};
  std::atomic<bool> cardFitted{false};

  mutable std::mutex mutex;
  std::unique_ptr<HostLine> line;
  bool lineOpen = false;
  std::string lineError;
  std::uint8_t rbr = 0;
  std::uint8_t ier = 0;
  std::uint8_t lcr = 0;
  std::uint8_t mcr = 0;
  std::uint8_t lsr = LSR_THR_EMPTY | LSR_TRANSMITTER_EMPTY;
  std::uint8_t msrShown = 0;  // the status bits of the last MSR read, for the delta bits
  std::uint8_t scratch = 0;
  std::uint16_t divisor = 96;
  bool transmitPending = false;
  std::uint8_t transmitByte = 0;
  std::array<std::uint8_t, 4> card{};
  LineFormat format;

  std::thread reader;
  std::atomic<bool> stopping{false};
  int wake[2] = {-1, -1};

  void wakeReader() {
    char c = 1;
    if (wake[1] >= 0) [[maybe_unused]] ssize_t n = ::write(wake[1], &c, 1);
  }
};

SerialHardware::SerialHardware(std::array<std::unique_ptr<HostLine>, COM_PORT_COUNT> lines) {
  for (std::size_t i = 0; i < COM_PORT_COUNT; ++i) {
    auto u = std::make_unique<Uart>();
    u->com = static_cast<int>(i);
    u->irq = i % 2 == 0 ? 4 : 3;
    u->line = std::move(lines[i]);
    if (pipe2(u->wake, O_CLOEXEC | O_NONBLOCK) != 0) u->wake[0] = u->wake[1] = -1;
    uarts_[i] = std::move(u);
  }
}

std::unique_ptr<SerialHardware> SerialHardware::fromSettings(const BuiltInSettings& settings) {
  std::array<std::unique_ptr<HostLine>, COM_PORT_COUNT> lines;
  for (std::size_t i = 0; i < COM_PORT_COUNT; ++i) lines[i] = makeHostLine(settings.serialLines[i]);
  return std::make_unique<SerialHardware>(std::move(lines));
}

SerialHardware::~SerialHardware() {
  for (auto& u : uarts_) {
    u->stopping = true;
    u->wakeReader();
  }
  for (auto& u : uarts_) {
    if (u->reader.joinable()) u->reader.join();
    std::lock_guard lock(u->mutex);
    if (u->line) u->line->close();
    for (int fd : u->wake)
      if (fd >= 0) ::close(fd);
  }
}

void SerialHardware::setUartIrq(int com, int irq) {
  if (com >= 0 && com < static_cast<int>(COM_PORT_COUNT)) uarts_[com]->irq = irq;
}

int SerialHardware::uartIrq(int com) const { return uarts_[com]->irq; }

void SerialHardware::setModemCardFitted(int com, bool fitted) {
  if (com >= 0 && com < static_cast<int>(COM_PORT_COUNT)) uarts_[com]->cardFitted = fitted;
}

bool SerialHardware::openLine(int com) {
  Uart& u = *uarts_[com];
  std::lock_guard lock(u.mutex);
  return openLineLocked(u);
}

std::string SerialHardware::lineError(int com) const {
  std::lock_guard lock(uarts_[com]->mutex);
  return uarts_[com]->lineError;
}

HostLine* SerialHardware::line(int com) { return uarts_[com]->line.get(); }

std::string SerialHardware::lineDescription(int com) const {
  std::lock_guard lock(uarts_[com]->mutex);
  return uarts_[com]->line ? uarts_[com]->line->description() : std::string();
}

void SerialHardware::setPacing(bool paced) { paced_ = paced; }

std::uint8_t SerialHardware::cardRegister(int com, int index) const {
  std::lock_guard lock(uarts_[com]->mutex);
  return uarts_[com]->card[index & 3];
}

bool SerialHardware::openLineLocked(Uart& u) {
  if (u.lineOpen && u.line && u.line->isOpen()) return true;
  if (!u.line) {
    u.lineError = "ligne absente";
    return false;
  }
  std::string error;
  if (!u.line->open(&error)) {
    u.lineError = error;
    u.lineOpen = false;
    return false;
  }
  u.lineError.clear();
  u.lineOpen = true;
  u.line->setFormat(u.format);
  u.line->setModemControl({(u.mcr & MCR_DTR) != 0, (u.mcr & MCR_RTS) != 0});
  if (!u.reader.joinable()) u.reader = std::thread([this, &u] { readerLoop(u); });
  u.wakeReader();
  return true;
}

// --- bus decoding ---------------------------------------------------------------------------

namespace {
constexpr std::array<std::array<std::uint16_t, 2>, COM_PORT_COUNT> UART_BASES = {
    {{0x3F8, 0x3F8}, {0x2F8, 0x2F8}, {0x3E8, 0x370}, {0x2E8, 0x270}}};
constexpr std::uint16_t CARD_BELOW_UART = 16;
}  // namespace

bool SerialHardware::decodeCard(std::uint16_t port, Uart*& uart, int& index) {
  for (std::size_t c = 0; c < COM_PORT_COUNT; ++c) {
    if (!uarts_[c]->cardFitted) continue;
    for (std::uint16_t base : UART_BASES[c]) {
      std::uint16_t card = base - CARD_BELOW_UART;
      if (port >= card && port < card + 4) {
        uart = uarts_[c].get();
        index = port - card;
        return true;
      }
    }
  }
  return false;
}

bool SerialHardware::decodeUart(std::uint16_t port, Uart*& uart, std::uint8_t& offset) {
  for (std::size_t c = 0; c < COM_PORT_COUNT; ++c) {
    for (std::uint16_t base : UART_BASES[c]) {
      if (port >= base && port < base + 8) {
        uart = uarts_[c].get();
        offset = static_cast<std::uint8_t>(port - base);
        return true;
      }
    }
  }
  return false;
}

std::uint8_t SerialHardware::in(std::uint16_t port) {
  if (port == PIC_MASK_PORT) return picMask_;
  if (port == PIC_COMMAND_PORT) return 0;
  Uart* u = nullptr;
  int index = 0;
  if (decodeCard(port, u, index)) {
    std::lock_guard lock(u->mutex);
    return u->card[index];
  }
  std::uint8_t offset = 0;
  if (decodeUart(port, u, offset)) return uartIn(*u, offset);
  return 0xFF;  // nothing answers: the bus floats high
}

void SerialHardware::out(std::uint16_t port, std::uint8_t value) {
  if (port == PIC_MASK_PORT) {
    picMask_ = value;
    return;
  }
  if (port == PIC_COMMAND_PORT) {
    if (value == PIC_END_OF_INTERRUPT) ++endOfInterrupts_;
    return;
  }
  Uart* u = nullptr;
  int index = 0;
  if (decodeCard(port, u, index)) {
    std::lock_guard lock(u->mutex);
    std::uint8_t before = u->card[index];
    u->card[index] = value;
    // The line register's low bit holds the phone line's loop: 03h taken, 02h a dialling
    // pulse's break, 00h released.
    if (index == 1 && ((before ^ value) & 1) && u->line) u->line->setHookClosed(value & 1);
    return;
  }
  std::uint8_t offset = 0;
  if (decodeUart(port, u, offset)) uartOut(*u, offset, value);
}

// --- the UART ---------------------------------------------------------------------------

std::uint8_t SerialHardware::uartIn(Uart& u, std::uint8_t offset) {
  std::lock_guard lock(u.mutex);
  const bool dlab = (u.lcr & LCR_DLAB) != 0;
  switch (offset) {
    case RBR_THR:
      if (dlab) return static_cast<std::uint8_t>(u.divisor & 0xFF);
      u.lsr &= static_cast<std::uint8_t>(~LSR_DATA_READY);
      return u.rbr;
    case IER:
      if (dlab) return static_cast<std::uint8_t>(u.divisor >> 8);
      return u.ier;
    case IIR:
      if ((u.ier & 0x01) && (u.lsr & LSR_DATA_READY)) return 0x04;
      if ((u.ier & 0x02) && (u.lsr & LSR_THR_EMPTY)) return 0x02;
      return 0x01;
    case LCR: return u.lcr;
    case MCR: return u.mcr;
    case LSR: {
      if (u.transmitPending && u.lineOpen && u.line->write(&u.transmitByte, 1) == 1)
        u.transmitPending = false;
      std::uint8_t value = u.lsr & static_cast<std::uint8_t>(LSR_DATA_READY | LSR_OVERRUN);
      if (u.lineOpen && u.line->isOpen() && !u.transmitPending)
        value |= LSR_THR_EMPTY | LSR_TRANSMITTER_EMPTY;
      u.lsr &= static_cast<std::uint8_t>(~LSR_OVERRUN);
      return value;
    }
    case MSR: {
      ModemStatus s = u.lineOpen ? u.line->modemStatus() : ModemStatus{};
      std::uint8_t now = static_cast<std::uint8_t>((s.clearToSend ? 0x10 : 0) |
                                                   (s.dataSetReady ? 0x20 : 0) |
                                                   (s.ring ? 0x40 : 0) | (s.carrier ? 0x80 : 0));
      std::uint8_t changed = now ^ u.msrShown;
      std::uint8_t deltas = static_cast<std::uint8_t>(((changed & 0x10) ? 0x01 : 0) |
                                                      ((changed & 0x20) ? 0x02 : 0) |
                                                      ((u.msrShown & 0x40) && !(now & 0x40) ? 0x04 : 0) |
                                                      ((changed & 0x80) ? 0x08 : 0));
      u.msrShown = now;
      return now | deltas;
    }
    default: return u.scratch;
  }
}

void SerialHardware::uartOut(Uart& u, std::uint8_t offset, std::uint8_t value) {
  std::lock_guard lock(u.mutex);
  const bool dlab = (u.lcr & LCR_DLAB) != 0;
  switch (offset) {
    case RBR_THR:
      if (dlab) {
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0xFF00) | value);
      } else if (u.lineOpen && !u.transmitPending) {
        if (u.line->write(&value, 1) != 1) {
          u.transmitPending = true;
          u.transmitByte = value;
        }
      }
      break;
    case IER:
      if (dlab)
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0x00FF) | (value << 8));
      else
        u.ier = value & 0x0F;
      break;
    case LCR: {
      u.lcr = value;
      if (!(value & LCR_DLAB)) {
        LineFormat f;
        f.baud = UART_CLOCK_BAUD / (u.divisor ? u.divisor : 65536u);
        f.dataBits = static_cast<std::uint8_t>(5 + (value & 3));
        f.stopBits = (value & 0x04) ? 2 : 1;
        f.parity = !(value & 0x08) ? Parity::NONE : (value & 0x10) ? Parity::EVEN : Parity::ODD;
        u.format = f;
        if (u.lineOpen) u.line->setFormat(f);
      }
      break;
    }
    case MCR:
      u.mcr = value & 0x1F;
      if ((value & MCR_DTR) && !u.lineOpen) openLineLocked(u);
      if (u.lineOpen)
        u.line->setModemControl({(value & MCR_DTR) != 0, (value & MCR_RTS) != 0});
      u.wakeReader();  // a TCP line may have connected or closed: another descriptor
      break;
    case LSR:
    case MSR: break;  // read-only here
    default: u.scratch = value;
  }
}

std::uint32_t SerialHardware::receiveBaud(const Uart& u) const {
  // The card's modem is V.23: its UART is programmed for the 75-baud back channel the PC
  // sends on, while the service's pages come in on the 1200-baud forward channel.
  return u.cardFitted ? CARD_RECEIVE_BAUD : u.format.baud;
}

void SerialHardware::raiseIrq(int irq) {
  if (irq < 0 || irq > 7) return;
  if (picMask_.load() & (1u << irq)) return;
  vectors_.invoke(static_cast<std::uint8_t>(IRQ_VECTOR_BASE + irq));
}

void SerialHardware::receive(int com, std::uint8_t byte) {
  Uart& u = *uarts_[com];
  bool interrupt = false;
  {
    std::lock_guard lock(u.mutex);
    if (u.lsr & LSR_DATA_READY) u.lsr |= LSR_OVERRUN;
    u.rbr = byte;
    u.lsr |= LSR_DATA_READY;
    interrupt = (u.ier & 0x01) && (u.mcr & MCR_OUT2);
  }
  if (interrupt) raiseIrq(u.irq);
}

void SerialHardware::readerLoop(Uart& u) {
  std::uint8_t buffer[256];
  std::size_t have = 0, next = 0;
  SteadyClock::time_point due = SteadyClock::now();
  bool idleHangUp = false;
  while (!u.stopping) {
    if (next == have) {
      int fd;
      bool listening;
      {
        std::lock_guard lock(u.mutex);
        // Until the port is opened (DTR or OUT2 up) nobody listens: the bytes wait in the host.
        listening = u.lineOpen && (u.mcr & (MCR_DTR | MCR_OUT2)) != 0;
        have = listening ? u.line->read(buffer, sizeof buffer) : 0;
        fd = listening ? u.line->readDescriptor() : -1;
      }
      next = 0;
      if (have == 0) {
        pollfd p[2] = {{u.wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
        // A pty nobody holds reports hang-up without end, and a TCP line whose DTR rose may
        // be reconnecting: look again a little later. A port nobody listens to sleeps.
        const int limit = !listening ? -1 : (idleHangUp || fd < 0) ? 50 : -1;
        ::poll(p, fd >= 0 && !idleHangUp ? 2 : 1, limit);
        if (p[0].revents) {
          char drain[64];
          while (::read(u.wake[0], drain, sizeof drain) > 0) {
          }
        }
        idleHangUp = fd >= 0 && (p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        continue;
      }
      idleHangUp = false;
      SteadyClock::time_point now = SteadyClock::now();
      if (due < now) due = now;  // an idle line banks no time
    }
    // Pace: every byte whose time has come goes now, the next one waits for its time.
    SteadyClock::duration characterTime{};
    {
      std::lock_guard lock(u.mutex);
      characterTime = std::chrono::duration_cast<SteadyClock::duration>(
          std::chrono::duration<double>(static_cast<double>(u.format.bitsPerCharacter()) /
                                        std::max<std::uint32_t>(1, receiveBaud(u))));
    }
    if (!paced_) {
      while (next < have) receive(u.com, buffer[next++]);
      continue;
    }
    SteadyClock::time_point now = SteadyClock::now();
    if (due > now) {
      std::this_thread::sleep_until(due);
      now = SteadyClock::now();
    }
    while (next < have && due <= now) {
      receive(u.com, buffer[next++]);
      due += characterTime;
    }
  }
}

}  // namespace tv
