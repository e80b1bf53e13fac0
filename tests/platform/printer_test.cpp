#include "platform/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_directory.h"

namespace tv {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::array<PrinterSink, PRINTER_PORT_COUNT> onLpt1(PrinterSink sink) {
  return {sink, PrinterSink{PrinterSink::Kind::FILE, "/nonexistent/LPT2.PRN"},
          PrinterSink{PrinterSink::Kind::FILE, "/nonexistent/LPT3.PRN"}};
}

std::uint8_t printText(Printer& printer, std::size_t port, const std::string& text) {
  for (char c : text) {
    const std::uint8_t status = printer.printByte(port, static_cast<std::uint8_t>(c));
    if (status & PRINTER_TIME_OUT) return status;
  }
  return PRINTER_READY;
}

TEST(Printer, CaptureFileIsAppendedJobAfterJob) {
  TempDirectory dir("tv-printer");
  const std::string capture = dir.file("LPT1.PRN");
  writeFile(capture, "before\n");
  HostPrinter printer(onLpt1({PrinterSink::Kind::FILE, capture}));
  EXPECT_EQ(printText(printer, 0, "page 1\r\n\x0C"), PRINTER_READY);
  EXPECT_EQ(printer.endJob(0), PRINTER_READY);
  EXPECT_EQ(printText(printer, 0, std::string("\x82t\xE9\0", 4)), PRINTER_READY);
  EXPECT_EQ(printer.endJob(0), PRINTER_READY);
  EXPECT_EQ(readFile(capture), std::string("before\npage 1\r\n\x0C\x82t\xE9\0", 20));
}

TEST(Printer, EveryPortHasItsOwnSink) {
  TempDirectory dir("tv-printer");
  HostPrinter printer({PrinterSink{PrinterSink::Kind::FILE, dir.file("one")},
                       PrinterSink{PrinterSink::Kind::FILE, dir.file("two")},
                       PrinterSink{PrinterSink::Kind::PIPE, "cat > '" + dir.file("three") + "'"}});
  for (std::size_t port = 0; port < PRINTER_PORT_COUNT; ++port)
    EXPECT_EQ(printText(printer, port, "LPT" + std::to_string(port + 1)), PRINTER_READY);
  for (std::size_t port = 0; port < PRINTER_PORT_COUNT; ++port)
    EXPECT_EQ(printer.endJob(port), PRINTER_READY);
  EXPECT_EQ(readFile(dir.file("one")), "LPT1");
  EXPECT_EQ(readFile(dir.file("two")), "LPT2");
  EXPECT_EQ(readFile(dir.file("three")), "LPT3");
  EXPECT_EQ(printer.printByte(3, 'x') & PRINTER_TIME_OUT, PRINTER_TIME_OUT);
}

struct FailingSink {
  const char* name;
  PrinterSink sink;
  std::uint8_t extraBit;  // what the status says besides the time-out
};

TEST(Printer, SinksThatCannotTakeTheByteTimeOut) {
  TempDirectory dir("tv-printer");
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string readOnly = dir.file("readonly");
  ASSERT_EQ(mkdir(readOnly.c_str(), 0500), 0);
  const FailingSink cases[] = {
      {"full device", {PrinterSink::Kind::DEVICE, "/dev/full"}, PRINTER_OUT_OF_PAPER},
      {"no such device", {PrinterSink::Kind::DEVICE, "/dev/usb/tv-no-such-lp"}, PRINTER_IO_ERROR},
      {"FIFO without reader as a device", {PrinterSink::Kind::DEVICE, fifo}, PRINTER_IO_ERROR},
      {"FIFO without reader as a capture file", {PrinterSink::Kind::FILE, fifo}, PRINTER_IO_ERROR},
      {"capture file in a missing directory",
       {PrinterSink::Kind::FILE, dir.file("missing/LPT1.PRN")},
       PRINTER_IO_ERROR},
  };
  for (const FailingSink& c : cases) {
    SCOPED_TRACE(c.name);
    HostPrinter printer(onLpt1(c.sink));
    EXPECT_EQ(printer.printByte(0, 'A'), PRINTER_TIME_OUT | c.extraBit);
    // Asked again, as the retry box does: the same answer, not a hang or a crash.
    EXPECT_EQ(printer.printByte(0, 'A'), PRINTER_TIME_OUT | c.extraBit);
    printer.endJob(0);
  }
  if (geteuid() != 0) {
    HostPrinter printer(onLpt1({PrinterSink::Kind::FILE, readOnly + "/LPT1.PRN"}));
    EXPECT_EQ(printer.printByte(0, 'A'), PRINTER_TIME_OUT | PRINTER_IO_ERROR);
  }
}

TEST(Printer, DeviceThatStopsTakingBytesTimesOutThenGoesOn) {
  TempDirectory dir("tv-printer");
  const std::string fifo = dir.file("lp0");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  HostPrinter printer(onLpt1({PrinterSink::Kind::DEVICE, fifo}), {50, 1000});

  int taken = 0;
  std::uint8_t status = PRINTER_READY;
  const auto start = std::chrono::steady_clock::now();
  while (taken < 4 * 1024 * 1024 && !((status = printer.printByte(0, 'x')) & PRINTER_TIME_OUT))
    ++taken;
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(status, PRINTER_TIME_OUT);
  EXPECT_GT(taken, 0);
  EXPECT_LT(waited, std::chrono::seconds(2));

  // The printer reads again: the port was kept, the next byte goes through.
  std::string drained(1 << 20, '\0');
  ssize_t got = 0, total = 0;
  while ((got = ::read(reader, drained.data(), drained.size())) > 0) total += got;
  EXPECT_EQ(total, taken);
  EXPECT_EQ(printer.printByte(0, 'y'), PRINTER_READY);
  EXPECT_EQ(printer.endJob(0), PRINTER_READY);
  char last = 0;
  EXPECT_EQ(::read(reader, &last, 1), 1);
  EXPECT_EQ(last, 'y');
  ::close(reader);
}

TEST(Printer, CommandTakesEachJobOnItsInput) {
  TempDirectory dir("tv-printer");
  const std::string out = dir.file("spooled");
  const std::string log = dir.file("started");
  HostPrinter printer(
      onLpt1({PrinterSink::Kind::PIPE, "echo run >> '" + log + "'; cat >> '" + out + "'"}));
  EXPECT_EQ(printText(printer, 0, "first job\r\n"), PRINTER_READY);
  EXPECT_EQ(printer.endJob(0), PRINTER_READY);
  // The job was complete once endJob returned: the command has read its end.
  EXPECT_EQ(readFile(out), "first job\r\n");
  EXPECT_EQ(printText(printer, 0, "second\x0C"), PRINTER_READY);
  EXPECT_EQ(printer.endJob(0), PRINTER_READY);
  EXPECT_EQ(readFile(out), "first job\r\nsecond\x0C");
  EXPECT_EQ(readFile(log), "run\nrun\n");
  // A job with no byte starts no command.
  EXPECT_EQ(printer.endJob(0), PRINTER_READY);
  EXPECT_EQ(readFile(log), "run\nrun\n");
}

TEST(Printer, CommandThatFailsSaysSoAtTheEndOfTheJob) {
  TempDirectory dir("tv-printer");
  HostPrinter printer(onLpt1({PrinterSink::Kind::PIPE, "cat > /dev/null; exit 3"}));
  EXPECT_EQ(printText(printer, 0, "job"), PRINTER_READY);
  EXPECT_EQ(printer.endJob(0) & PRINTER_TIME_OUT, PRINTER_TIME_OUT);
}

// The command goes away without reading: the broken pipe is a time-out, and this process
// (which leaves SIGPIPE at its default, fatal disposition) lives on.
TEST(Printer, CommandThatDiedTimesOutWithoutKillingTheProgram) {
  ASSERT_NE(signal(SIGPIPE, SIG_DFL), SIG_ERR);
  for (const char* command : {"exit 0", "no-such-command-for-tickervue-printing"}) {
    SCOPED_TRACE(command);
    HostPrinter printer(onLpt1({PrinterSink::Kind::PIPE, command}), {2000, 2000});
    std::uint8_t status = PRINTER_READY;
    for (int i = 0; i < 1000000 && !(status & PRINTER_TIME_OUT); ++i)
      status = printer.printByte(0, 'x');
    EXPECT_EQ(status & PRINTER_TIME_OUT, PRINTER_TIME_OUT);
    printer.endJob(0);
  }
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(Printer, CommandThatStopsReadingTimesOutAndIsLeftToFinish) {
  HostPrinter printer(onLpt1({PrinterSink::Kind::PIPE, "sleep 1"}), {50, 100});
  std::uint8_t status = PRINTER_READY;
  for (int i = 0; i < 4 * 1024 * 1024 && !(status & PRINTER_TIME_OUT); ++i)
    status = printer.printByte(0, 'x');
  EXPECT_EQ(status, PRINTER_TIME_OUT);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(printer.endJob(0), PRINTER_READY);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

}  // namespace
}  // namespace tv
