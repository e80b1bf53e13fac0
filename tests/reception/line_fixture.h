#pragma once
// The PC's serial hardware with the far end of every COM port on an in-process cable, the
// driver on it, and a record of what the driver wrote to the bus.
#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/pc_serial.h"
#include "reception/serial_driver.h"

namespace tv {

struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  bool operator==(const PortWrite&) const = default;
};

// Passes everything on and remembers the writes.
class RecordingBus final : public IoBus {
 public:
  explicit RecordingBus(IoBus& inner) : inner_(inner) {}
  std::uint8_t in(std::uint16_t port) override { return inner_.in(port); }
  void out(std::uint16_t port, std::uint8_t value) override {
    if (recording) writes.push_back({port, value});
    inner_.out(port, value);
  }
  std::vector<PortWrite> writes;
  bool recording = true;

 private:
  IoBus& inner_;
};

struct LineRig {
  std::array<std::shared_ptr<InProcessPeer>, COM_PORT_COUNT> far;
  std::unique_ptr<SerialHardware> hardware;
  std::unique_ptr<RecordingBus> bus;
  VirtualClock clock;
  std::unique_ptr<SerialDriver> driver;

  LineRig() {
    std::array<std::unique_ptr<HostLine>, COM_PORT_COUNT> lines;
    for (std::size_t i = 0; i < COM_PORT_COUNT; ++i) {
      auto pair = makeInProcessCable("cable");
      lines[i] = std::move(pair.programEnd);
      far[i] = pair.peerEnd;
    }
    hardware = std::make_unique<SerialHardware>(std::move(lines));
    hardware->setPacing(false);
    bus = std::make_unique<RecordingBus>(*hardware);
    driver = std::make_unique<SerialDriver>(*bus, hardware->vectors(), clock);
  }
  ~LineRig() {
    driver.reset();
    hardware.reset();
  }

  // What the far end got so far.
  std::string farReceived(int com) {
    std::string got;
    std::uint8_t buffer[256];
    while (std::size_t n = far[com]->receive(buffer, sizeof buffer)) got.append(buffer, buffer + n);
    return got;
  }
  // Waits (really) until the ring holds count bytes, or a second passed.
  bool waitRing(int count) {
    for (int i = 0; i < 1000 && driver->waiting() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return driver->waiting() >= count;
  }
};

}  // namespace tv

#include <deque>
#include <functional>
#include <string>

#include "reception/line_devices.h"

namespace tv {

// A far end that lives on the test's virtual clock: what the program writes is seen at once,
// the answers arrive when the clock has moved on to their time (the clock's sleeps hand them
// to the UART), so time-outs of seconds cost nothing.
class ScriptedPeer {
 public:
  struct Rule {
    Rule(std::string h, std::string a, std::uint32_t d = 20, std::function<void()> f = nullptr)
        : heard(std::move(h)), answer(std::move(a)), delayMs(d), also(std::move(f)) {}
    std::string heard;   // when what the program wrote ends with this...
    std::string answer;  // ...this comes back, delayMs later
    std::uint32_t delayMs;
    std::function<void()> also;  // and this happens then
  };
  std::vector<Rule> rules;
  std::string written;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> writes;  // (virtual ms, byte)
  std::vector<std::pair<std::uint64_t, bool>> hook;            // (virtual ms, loop closed)
  ModemStatus status{false, true, true, false};
  bool lineAvailable = true;
  bool refuseBytes = false;  // a transmitter that never drains
  std::uint64_t refused = 0;

  void say(const std::string& bytes, std::uint64_t atMs) {
    for (char c : bytes) pending_.push_back({atMs, static_cast<std::uint8_t>(c)});
  }
  void heard(std::uint8_t byte, std::uint64_t nowMs) {
    written += static_cast<char>(byte);
    writes.push_back({nowMs, byte});
    for (Rule& rule : rules) {
      if (written.size() >= rule.heard.size() &&
          written.compare(written.size() - rule.heard.size(), rule.heard.size(), rule.heard) == 0) {
        say(rule.answer, nowMs + rule.delayMs);
        if (rule.also) actions_.push_back({nowMs + rule.delayMs, rule.also});
      }
    }
  }
  // Something that happens at the far end at that time (carrier rising or dropping).
  void at(std::uint64_t ms, std::function<void()> action) {
    auto it = actions_.begin();
    while (it != actions_.end() && it->first <= ms) ++it;
    actions_.insert(it, {ms, std::move(action)});
  }
  // Bytes due by nowMs, in order.
  template <typename Deliver>
  void deliver(std::uint64_t nowMs, Deliver&& give) {
    while (!actions_.empty() && actions_.front().first <= nowMs) {
      auto action = actions_.front().second;
      actions_.pop_front();
      action();
    }
    while (!pending_.empty() && pending_.front().first <= nowMs) {
      give(pending_.front().second);
      pending_.pop_front();
    }
  }

 private:
  std::deque<std::pair<std::uint64_t, std::uint8_t>> pending_;
  std::deque<std::pair<std::uint64_t, std::function<void()>>> actions_;
};

class ScriptedClock;

// The program's end of the scripted cable.
class ScriptedLine final : public HostLine {
 public:
  ScriptedLine(ScriptedPeer& peer, VirtualClock& clock) : peer_(peer), clock_(clock) {}
  bool open(std::string* error) override {
    if (!peer_.lineAvailable && error) *error = "absent";
    open_ = peer_.lineAvailable;
    return open_;
  }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  std::size_t write(const std::uint8_t* data, std::size_t size) override {
    if (!open_) return 0;
    if (peer_.refuseBytes) {
      ++peer_.refused;
      return 0;
    }
    for (std::size_t i = 0; i < size; ++i) peer_.heard(data[i], clock_.elapsedMs());
    return size;
  }
  std::size_t read(std::uint8_t*, std::size_t) override { return 0; }
  int readDescriptor() const override { return -1; }
  void setFormat(const LineFormat& format) override { format_ = format; }
  void setModemControl(const ModemControl& control) override { control_ = control; }
  ModemStatus modemStatus() override { return open_ ? peer_.status : ModemStatus{}; }
  void setHookClosed(bool closed) override { peer_.hook.push_back({clock_.elapsedMs(), closed}); }
  std::string description() const override { return "scripted"; }
  LineFormat format_;
  ModemControl control_;

 private:
  ScriptedPeer& peer_;
  VirtualClock& clock_;
  bool open_ = false;
};

// Virtual time whose sleeps let the far end speak.
class ScriptedClock final : public Clock {
 public:
  ScriptedClock(VirtualClock& time, ScriptedPeer& peer) : time_(time), peer_(peer) {}
  std::uint32_t ticksSinceMidnight() override { return time_.ticksSinceMidnight(); }
  void sleepMs(std::uint32_t ms) override {
    time_.advanceMs(ms);
    if (hardware) peer_.deliver(time_.elapsedMs(), [&](std::uint8_t b) { hardware->receive(com, b); });
  }
  DosDate today() override { return time_.today(); }
  SerialHardware* hardware = nullptr;
  int com = 0;

 private:
  VirtualClock& time_;
  ScriptedPeer& peer_;
};

// Scripted far end on COM1, the driver and the line context on it, a keyboard that can hold
// keys, and a ConnectionUi that records what it was asked.
class TestUi final : public ConnectionUi {
 public:
  void openProgress() override { events.push_back("open"); }
  void setProgressBar(Cp437View bar) override { lastBar = Cp437String(bar); }
  bool progressCancelled() override { return ++polls == cancelAtPoll; }
  void closeProgress() override { events.push_back("close"); }
  void showStatus(int hint) override { events.push_back("status " + std::to_string(hint)); }
  bool minitelInstructions() override {
    events.push_back("instructions");
    return instructionsOk;
  }
  bool offerRetry(int code) override {
    events.push_back("retry? " + std::to_string(code));
    return retries-- > 0;
  }
  std::vector<std::string> events;
  Cp437String lastBar;
  int polls = 0;
  int cancelAtPoll = -1;
  bool instructionsOk = true;
  int retries = 0;
};

class HeldKeys final : public Keyboard {
 public:
  std::uint8_t getKey() override {
    if (keys.empty()) return 0;
    std::uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
  bool keyWaiting() override { return !keys.empty(); }
  std::deque<std::uint8_t> keys;
};

struct ScriptedRig {
  ScriptedPeer peer;
  VirtualClock time;
  ScriptedClock clock{time, peer};
  std::unique_ptr<SerialHardware> hardware;
  std::unique_ptr<SerialDriver> driver;
  TestUi ui;
  HeldKeys keys;
  ServiceAccount account;
  std::unique_ptr<LineContext> line;

  explicit ScriptedRig(std::uint32_t startTicks = 1000) : time({2026, 12, 22}, startTicks) {
    std::array<std::unique_ptr<HostLine>, COM_PORT_COUNT> lines;
    lines[0] = std::make_unique<ScriptedLine>(peer, time);
    hardware = std::make_unique<SerialHardware>(std::move(lines));
    clock.hardware = hardware.get();
    driver = std::make_unique<SerialDriver>(*hardware, hardware->vectors(), clock);
    line = std::make_unique<LineContext>(
        LineContext{*driver, clock, &keys, &ui, &account, hardware.get()});
  }
  ~ScriptedRig() {
    driver.reset();
    hardware.reset();
  }
  ScriptedLine& scripted() { return *static_cast<ScriptedLine*>(hardware->line(0)); }
  // The usual far end of a Hayes modem and the service behind it: OK to both commands,
  // CONNECT and carrier half a second after the dialling, the first page 2.5 s later, the
  // account name echoed, the title once the password came.
  void hayesAndService() {
    peer.rules.push_back({"\rATZ\r", "\r\nOK\r\n"});
    peer.rules.push_back({"ATB2\r", "\r\nOK\r\n"});
    peer.rules.push_back({"ATDP,3615\r", "\r\nCONNECT 1200\r\n", 500, [this] {
                            peer.status.carrier = true;
                            peer.say("\x0c\x1f\x41\x41 TELETEL", time.elapsedMs() + 2500);
                          }});
    service();
  }
  void service() {
    peer.rules.push_back({"TICKERVUE\x13H", "TICKERVUE", 30});
    peer.rules.push_back({"K4QZ9TR2\x13" "A", "\x0c BOURSE PLUS \x1b[", 300});
  }
};

}  // namespace tv
