#pragma once
// What a COM port's UART is cabled to on the host: a serial device, a pty, a TCP videotex
// server, or a far end running in this process (`sim`). The UART model programs it (speed and
// format from the divisor and the line control register, DTR/RTS from the modem control
// register), hands it the bytes written to the transmit register, and takes received bytes
// from it at the pace of the programmed speed; carrier and the other modem inputs come from it
// into the modem status register.
//
// Every call is made from one thread at a time: the port's reader thread reads, the program's
// thread writes and sets the controls, and the port serialises the two. Nothing blocks: read
// and write take what can move now.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace tv {

enum class Parity : std::uint8_t { ODD = 0, EVEN = 1, NONE = 2 };

struct LineFormat {
  std::uint32_t baud = 1200;
  std::uint8_t dataBits = 7;  // 5..8
  std::uint8_t stopBits = 1;  // 1 or 2
  Parity parity = Parity::EVEN;
  bool operator==(const LineFormat&) const = default;
  // Bits on the wire per character, start bit included: what paces the line.
  unsigned bitsPerCharacter() const {
    return 1u + dataBits + (parity == Parity::NONE ? 0u : 1u) + stopBits;
  }
};

// The modem inputs, as the modem status register shows them.
struct ModemStatus {
  bool carrier = false;  // DCD
  bool clearToSend = false;
  bool dataSetReady = false;
  bool ring = false;
  bool operator==(const ModemStatus&) const = default;
};

// The modem control outputs.
struct ModemControl {
  bool dataTerminalReady = false;
  bool requestToSend = false;
  bool operator==(const ModemControl&) const = default;
};

class HostLine {
 public:
  virtual ~HostLine() = default;

  // Makes the line usable. False (with a French reason in error) when it cannot be had; a
  // line that failed to open takes no bytes and shows no carrier. Opening an open line is
  // harmless.
  virtual bool open(std::string* error) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;

  // Takes what it can of the bytes now and says how many. A line that is not open, or whose
  // far end went away, takes none.
  virtual std::size_t write(const std::uint8_t* data, std::size_t size) = 0;
  // Received bytes available now, at most size of them; 0 when none.
  virtual std::size_t read(std::uint8_t* data, std::size_t size) = 0;
  // Readable (or hung up) when read() may have bytes or the modem status changed, so that the
  // port's reader thread can sleep in poll(); -1 when the line is not open.
  virtual int readDescriptor() const = 0;

  virtual void setFormat(const LineFormat& format) = 0;
  virtual void setModemControl(const ModemControl& control) = 0;
  virtual ModemStatus modemStatus() = 0;

  // The loop of the phone line behind an internal modem card: closed (off hook) or open. The
  // card's pulse dialling is a train of brief openings. Lines that are no phone line ignore it.
  virtual void setHookClosed(bool closed) { (void)closed; }

  // Where the line leads, for the log and the status row ("/dev/pts/5", "localhost:3615").
  virtual std::string description() const = 0;
};

// --- the far end in this process ---------------------------------------------------------

// One cable with two ends, held in memory: the program's end is a HostLine, the far end's is
// an InProcessPeer. Each end can be used from its own thread. The pipe behind the program
// end's readDescriptor() is written whenever the peer sends bytes or changes the modem status.
class InProcessCable;

class InProcessPeer {
 public:
  using Clock = std::chrono::steady_clock;

  struct HookChange {
    bool closed = false;
    Clock::time_point when;
  };

  virtual ~InProcessPeer() = default;
  // Bytes towards the program.
  virtual void send(const std::uint8_t* data, std::size_t size) = 0;
  void send(const std::string& bytes) {
    send(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  // Bytes the program wrote, at most size; 0 when none.
  virtual std::size_t receive(std::uint8_t* data, std::size_t size) = 0;
  // Readable when the program wrote bytes or changed an output (controls, format, hook).
  virtual int readDescriptor() const = 0;

  virtual void setModemStatus(const ModemStatus& status) = 0;
  virtual ModemControl modemControl() const = 0;
  virtual LineFormat format() const = 0;
  // Hook changes since the last call, oldest first, with when they happened.
  virtual std::vector<HookChange> takeHookChanges() = 0;
  // False once the program closed its end.
  virtual bool programAttached() const = 0;
};

struct InProcessCablePair {
  std::unique_ptr<HostLine> programEnd;
  std::shared_ptr<InProcessPeer> peerEnd;
};

// A cable whose program end opens at once; the peer end lives as long as someone holds it.
InProcessCablePair makeInProcessCable(std::string description = "sim");

// What `[serial] COMn = sim` (or `sim:OPTIONS`) makes: the program registers this before the
// ports open (ZAREVA.PGM registers `videotex-sim`). It gets the option text after "sim:" and
// returns the program's end of a line. Nothing registered: a `sim` line cannot be opened.
using InProcessLineFactory = std::function<std::unique_ptr<HostLine>(const std::string& options)>;
void registerInProcessLine(InProcessLineFactory factory);
void clearInProcessLine();

// The host line for one `[serial]` setting; it is not open yet. A pty line made by us
// (`pty`) says its path in description() once open.
std::unique_ptr<HostLine> makeHostLine(const SerialLineSetting& setting);

}  // namespace tv
