// Bytes from a pty through the modelled UART, the interrupt routine and the receive ring, read
// by the foreground as the reception reads them: at 9600 baud (the pace the line allows, about
// 960 characters a second for 7E1) and unpaced (what the model itself costs). Idle: the CPU
// the process uses while a connection waits with nothing on the line, the foreground polling
// the ring as waitForText does.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/pc_serial.h"
#include "platform/serial_lines.h"
#include "reception/line_devices.h"
#include "reception/serial_driver.h"

namespace {

using namespace tv;
using SteadyClock = std::chrono::steady_clock;

struct PtyLine {
  RealClock clock;
  std::unique_ptr<SerialHardware> hardware;
  std::unique_ptr<SerialDriver> driver;
  int other = -1;

  explicit PtyLine(bool paced) {
    std::array<std::unique_ptr<HostLine>, COM_PORT_COUNT> lines;
    lines[0] = makeOwnPtyLine();
    hardware = std::make_unique<SerialHardware>(std::move(lines));
    hardware->setPacing(paced);
    driver = std::make_unique<SerialDriver>(*hardware, hardware->vectors(), clock);
    driver->openPort(0, 4, 1, 7, 1);
    driver->setReceiveEnabled(0, true);
    other = ::open(hardware->lineDescription(0).c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(other, &t);
    cfmakeraw(&t);
    tcsetattr(other, TCSANOW, &t);
  }
  ~PtyLine() {
    ::close(other);
    driver.reset();
    hardware.reset();
  }
};

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void receive(benchmark::State& state, bool paced, std::size_t size) {
  PtyLine line(paced);
  const std::string page(size, 'x');
  std::size_t lost = 0;
  for (auto _ : state) {
    // The far end writes in pieces the pty takes; the foreground reads as it comes.
    std::size_t written = 0, got = 0;
    auto deadline = SteadyClock::now() + std::chrono::seconds(30);
    while (got < size && SteadyClock::now() < deadline) {
      if (written < size) {
        ssize_t n = ::write(line.other, page.data() + written, std::min<std::size_t>(512, size - written));
        if (n > 0) written += static_cast<std::size_t>(n);
      }
      std::uint8_t byte;
      bool any = false;
      while (line.driver->readByte(0, byte)) {
        ++got;
        any = true;
      }
      if (!any && written == size) std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (written == size && got < size && !any && line.driver->waiting() == 0 && !paced) {
        // unpaced, a full ring drops bytes: count them once the line is quiet
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (line.driver->waiting() == 0) break;
      }
    }
    lost += size - got;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["bytes_lost_per_run"] = static_cast<double>(lost) / static_cast<double>(state.iterations());
}

void BM_Pty9600Baud(benchmark::State& state) { receive(state, true, 2000); }
BENCHMARK(BM_Pty9600Baud)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PtyUnpaced(benchmark::State& state) { receive(state, false, 20000); }
BENCHMARK(BM_PtyUnpaced)->Unit(benchmark::kMillisecond)->UseRealTime();

// A connection waiting for the service: the reader thread asleep in poll, the foreground
// polling the ring as waitForText does between its checks of the clock.
void BM_IdleConnectionCpu(benchmark::State& state) {
  PtyLine line(true);
  ServiceAccount account;
  LineContext context{*line.driver, line.clock, nullptr, nullptr, &account, line.hardware.get()};
  for (auto _ : state) {
    const double cpu0 = cpuSeconds();
    const auto t0 = SteadyClock::now();
    waitForText(context, "never", 37, 0);  // about 2 s
    const double wall = std::chrono::duration<double>(SteadyClock::now() - t0).count();
    state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / wall;
  }
}
BENCHMARK(BM_IdleConnectionCpu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
