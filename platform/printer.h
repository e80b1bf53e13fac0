#pragma once
// The BIOS printer service (interrupt 17h) for LPT1-LPT3: print a byte, get the status byte
// back. On Linux each port goes to the sink the settings give it: a capture file, a device,
// or a command that takes the job on its input.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/settings.h"

namespace tv {

// Status bits as interrupt 17h returns them. The program tests only PRINTER_TIME_OUT.
inline constexpr std::uint8_t PRINTER_TIME_OUT = 0x01;
inline constexpr std::uint8_t PRINTER_IO_ERROR = 0x08;
inline constexpr std::uint8_t PRINTER_SELECTED = 0x10;
inline constexpr std::uint8_t PRINTER_OUT_OF_PAPER = 0x20;
inline constexpr std::uint8_t PRINTER_NOT_BUSY = 0x80;
// A printer that took the byte.
inline constexpr std::uint8_t PRINTER_READY = PRINTER_SELECTED | PRINTER_NOT_BUSY;

class Printer {
 public:
  virtual ~Printer() = default;
  // Function 0: print the byte on port (0 = LPT1 ... 2 = LPT3).
  virtual std::uint8_t printByte(std::size_t port, std::uint8_t byte) = 0;
  // The end of a print job (the PC had no such call: its printer needed none). A command
  // gets the end of its input here, so that the spooler prints; the answer is PRINTER_READY,
  // or has PRINTER_TIME_OUT when the job did not get through.
  virtual std::uint8_t endJob(std::size_t port) = 0;
};

// Interrupt 5, the vector the PC's Print Screen key goes through. Whatever stands for the key
// on the host calls the handler installed here; installing one answers the one it replaces,
// as a vector saved before it is set, so that it can be put back at exit.
class PrintScreenVector {
 public:
  using Handler = std::function<void()>;
  virtual ~PrintScreenVector() = default;
  virtual Handler exchange(Handler handler) = 0;
};

// How long a device or command that takes no byte is waited for before time-out.
inline constexpr int PRINTER_BYTE_TIME_OUT_MS = 2000;
// How long the end of a job waits for its command to finish; past it the command goes on
// alone and is collected later.
inline constexpr int PRINTER_JOB_END_WAIT_MS = 10000;

struct HostPrinterTimeouts {
  int byteMs = PRINTER_BYTE_TIME_OUT_MS;
  int jobEndMs = PRINTER_JOB_END_WAIT_MS;
};

class HostPrinter final : public Printer {
 public:
  explicit HostPrinter(const std::array<PrinterSink, PRINTER_PORT_COUNT>& sinks,
                       HostPrinterTimeouts timeouts = {});
  ~HostPrinter() override;
  HostPrinter(const HostPrinter&) = delete;
  HostPrinter& operator=(const HostPrinter&) = delete;

  std::uint8_t printByte(std::size_t port, std::uint8_t byte) override;
  std::uint8_t endJob(std::size_t port) override;

 private:
  struct Port {
    PrinterSink sink;
    int fd = -1;
    int pid = -1;  // the command of a pipe sink's job
  };
  std::uint8_t open(Port& port);
  std::uint8_t write(Port& port, std::uint8_t byte);
  std::uint8_t close(Port& port);
  void collectLingering();

  std::array<Port, PRINTER_PORT_COUNT> ports_;
  HostPrinterTimeouts timeouts_;
  std::vector<int> lingering_;  // commands still running after the end of their job
};

}  // namespace tv
