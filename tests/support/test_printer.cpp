#include "tests/support/test_printer.h"

namespace tv {

std::uint8_t TestPrinter::printByte(std::size_t port, std::uint8_t byte) {
  if (port >= PRINTER_PORT_COUNT) return PRINTER_TIME_OUT | PRINTER_IO_ERROR;
  ++attempts_[port];
  if (alwaysTimeOut_[port]) return PRINTER_TIME_OUT;
  if (timeOuts_[port] > 0) {
    --timeOuts_[port];
    return PRINTER_TIME_OUT;
  }
  printed_[port].push_back(static_cast<char>(byte));
  currentJob_[port].push_back(static_cast<char>(byte));
  return PRINTER_READY;
}

std::uint8_t TestPrinter::endJob(std::size_t port) {
  if (port >= PRINTER_PORT_COUNT) return PRINTER_TIME_OUT | PRINTER_IO_ERROR;
  jobs_[port].push_back(std::move(currentJob_[port]));
  currentJob_[port].clear();
  return PRINTER_READY;
}

}  // namespace tv
