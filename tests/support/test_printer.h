#pragma once
// The printer service for tests: what each LPT port was sent, job by job, and a port that can
// be told to time out.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/printer.h"

namespace tv {

class TestPrinter final : public Printer {
 public:
  std::uint8_t printByte(std::size_t port, std::uint8_t byte) override;
  std::uint8_t endJob(std::size_t port) override;

  // The next `count` bytes sent to the port time out (and are not printed).
  void timeOut(std::size_t port, int count) { timeOuts_.at(port) = count; }
  // Every byte sent to the port times out until told otherwise.
  void timeOutAlways(std::size_t port, bool on) { alwaysTimeOut_.at(port) = on; }

  // Everything the port printed, and the jobs it was told were over.
  const std::string& printed(std::size_t port) const { return printed_.at(port); }
  const std::vector<std::string>& endedJobs(std::size_t port) const { return jobs_.at(port); }
  // Bytes sent to the port, printed or timed out.
  int attempts(std::size_t port) const { return attempts_.at(port); }

 private:
  std::array<std::string, PRINTER_PORT_COUNT> printed_;
  std::array<std::string, PRINTER_PORT_COUNT> currentJob_;
  std::array<std::vector<std::string>, PRINTER_PORT_COUNT> jobs_;
  std::array<int, PRINTER_PORT_COUNT> timeOuts_{};
  std::array<bool, PRINTER_PORT_COUNT> alwaysTimeOut_{};
  std::array<int, PRINTER_PORT_COUNT> attempts_{};
};

}  // namespace tv
