/*
 * Runs a far end against one cable: a loop takes hook changes, DTR and bytes from a SimPort, hands
 * them to the FarEnd with the time of the pass, advances its timers, then sends its answers and
 * carrier back. Two ports adapt the in-process cable and the host line to that loop. The
 * in-process line also owns a thread that runs the loop, and starts a new far end when opened with
 * another personality. The loop's thread must be joined before the far end, port or pump it uses
 * goes away.
 */
#include "sim/runner.h"

#include <chrono>
#include <thread>

namespace tv::sim {

namespace {

// Output a full pty or socket did not take is tried again this soon.
constexpr int RETRY_SEND_MS = 10;
// A cable with nothing to wait on (a pty nobody holds) is looked at this often.
constexpr int IDLE_LOOK_MS = 100;

class PeerPort final : public SimPort {
 public:
  explicit PeerPort(std::shared_ptr<InProcessPeer> peer) : peer_(std::move(peer)) {}
  int readDescriptor() override { return peer_->readDescriptor(); }
  std::size_t receive(std::uint8_t* data, std::size_t size) override { return peer_->receive(data, size); }
  // The whole block counts as taken, so serveFarEnd keeps nothing pending on this cable and its
  // resend delay does not come into play.
  std::size_t send(const std::uint8_t* data, std::size_t size) override {
    peer_->send(data, size);
    return size;
  }
  // serveFarEnd calls this on every pass, so a status equal to the last one is held back. The
  // comparison starts from a default ModemStatus.
  void setCarrier(bool on) override {
    ModemStatus status;
    status.carrier = on;
    status.clearToSend = true;
    status.dataSetReady = true;
    if (status != last_) peer_->setModemStatus(status);
    last_ = status;
  }
  std::optional<bool> dtr() override { return peer_->modemControl().dataTerminalReady; }
  // Times become milliseconds in the same form as steadyMs(), because the far end compares them
  // with the times of the other events.
  std::vector<HookChange> hookChanges() override {
    std::vector<HookChange> out;
    for (const auto& c : peer_->takeHookChanges())
      out.push_back({c.closed, static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                              c.when.time_since_epoch())
                                                              .count())});
    return out;
  }

 private:
  std::shared_ptr<InProcessPeer> peer_;
  ModemStatus last_{};
};

// Holds the line by reference, so the line must outlive the port. Without modem lines, the line's
// carrier tells whether somebody holds the other side, and no DTR is reported.
class HostLinePort final : public SimPort {
 public:
  HostLinePort(HostLine& line, bool modemLines) : line_(line), modemLines_(modemLines) {}
  int readDescriptor() override { return present() ? line_.readDescriptor() : -1; }
  std::size_t receive(std::uint8_t* data, std::size_t size) override {
    return present() ? line_.read(data, size) : 0;
  }
  // May take less than offered; the count returned lets serveFarEnd keep the rest, in order, for a
  // later pass.
  std::size_t send(const std::uint8_t* data, std::size_t size) override { return line_.write(data, size); }
  void setCarrier(bool on) override {
    // Through a null-modem cable our DTR is the PC's carrier.
    ModemControl control;
    control.dataTerminalReady = on;
    control.requestToSend = true;
    // sent_ forces the first call through even when the wanted state equals a default
    // ModemControl; after that only changes reach the line.
    if (!sent_ || control != last_) line_.setModemControl(control);
    sent_ = true;
    last_ = control;
  }
  std::optional<bool> dtr() override {
    if (!modemLines_) return std::nullopt;
    return line_.modemStatus().dataSetReady;
  }
  // A pty's other side came and went: that caller is gone, the next one starts afresh.
  bool finished() override { return !line_.isOpen() || (sawPeer_ && !present()); }

 private:
  // Besides answering, this remembers that a peer was once seen. finished() relies on that memory:
  // a pty still waiting for its first caller is not finished, while one whose caller left is. With
  // modem lines the peer counts as present throughout, and only closing the line finishes the
  // port.
  bool present() {
    if (modemLines_) return true;
    bool here = line_.modemStatus().carrier;
    sawPeer_ = sawPeer_ || here;
    return here;
  }
  HostLine& line_;
  bool modemLines_;
  bool sawPeer_ = false;
  ModemControl last_{};
  bool sent_ = false;
};

// The program talks to inner_ while the thread serves the other end through port_. The cable lasts
// as long as this object; a restart replaces only the far end and its pages.
class SimProgramLine final : public HostLine {
 public:
  SimProgramLine(std::function<FarEndOptions()> options, std::function<PageBook(const FarEndOptions&)> pages)
      : options_(std::move(options)), pages_(std::move(pages)) {
    InProcessCablePair cable = makeInProcessCable("sim");
    inner_ = std::move(cable.programEnd);
    port_ = std::make_unique<PeerPort>(cable.peerEnd);
    start(options_());
  }
  ~SimProgramLine() override { stop(); }
  // Only the personality is compared: changed quotes, fault or layout alone leave the running far
  // end as it is. The old thread has to be stopped first, since start() replaces the FarEnd it
  // uses and assigning to a joinable std::thread would terminate the process.
  bool open(std::string* error) override {
    FarEndOptions now = options_();
    if (now.personality != personality_) {
      stop();
      start(now);
    }
    return inner_->open(error);
  }
  void close() override { inner_->close(); }
  bool isOpen() const override { return inner_->isOpen(); }
  std::size_t write(const std::uint8_t* data, std::size_t size) override { return inner_->write(data, size); }
  std::size_t read(std::uint8_t* data, std::size_t size) override { return inner_->read(data, size); }
  int readDescriptor() const override { return inner_->readDescriptor(); }
  void setFormat(const LineFormat& format) override { inner_->setFormat(format); }
  void setModemControl(const ModemControl& control) override { inner_->setModemControl(control); }
  ModemStatus modemStatus() override { return inner_->modemStatus(); }
  void setHookClosed(bool closed) override { inner_->setHookClosed(closed); }
  std::string description() const override { return "videotex-sim"; }

 private:
  // The personality and pages are taken before options is moved from. stop_ is cleared before the
  // thread begins, otherwise a restart would leave the loop at its first test.
  void start(FarEndOptions options) {
    personality_ = options.personality;
    PageBook book = pages_(options);
    farEnd_ = std::make_unique<FarEnd>(std::move(options), std::move(book));
    stop_ = false;
    thread_ = std::thread([this] { serveFarEnd(*farEnd_, *port_, pump_, stop_); });
  }
  // The flag is set before the pump is notified, so the woken loop sees it. Without the
  // notification, a wait with no limit could hold up the join. With no joinable thread it does
  // nothing.
  void stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    pump_.notify();
    thread_.join();
  }

  std::function<FarEndOptions()> options_;
  std::function<PageBook(const FarEndOptions&)> pages_;
  Personality personality_ = Personality::MINITEL;
  std::unique_ptr<HostLine> inner_;
  std::unique_ptr<PeerPort> port_;
  std::unique_ptr<FarEnd> farEnd_;
  InputPump pump_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

std::uint64_t steadyMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The order inside a pass matters: hook and DTR changes go in before the bytes, and timers advance
// once both are known. All but the hook changes, which carry their own times, share one reading of
// the clock.
void serveFarEnd(FarEnd& farEnd, SimPort& port, InputPump& pump, const std::atomic<bool>& stop) {
  int watched = -1;
  InputPump::SourceId source = 0;
  std::string pending;
  std::optional<bool> dtr;
  while (!stop && !port.finished()) {
    // A pty nobody holds reads as hung up all the time: it is then looked at on a period
    // instead of waking the poll at once.
    int fd = port.readDescriptor();
    // The descriptor can change while running, as when a pty's caller arrives, so the registration
    // follows it. The callback is empty because the source only has to wake the wait; the bytes
    // are read below. Source 0 stands for none registered.
    if (fd != watched) {
      if (source != 0) pump.removeSource(source);
      source = fd >= 0 ? pump.addSource(fd, [] {}) : 0;
      watched = fd;
    }
    std::uint64_t now = steadyMs();
    for (const auto& change : port.hookChanges()) farEnd.setHookClosed(change.closed, change.ms);
    // The first known value is passed on too, since dtr starts empty; later only changes are. A
    // port that does not carry DTR never reaches setDtr.
    if (auto d = port.dtr(); d && d != dtr) {
      dtr = d;
      farEnd.setDtr(*d, now);
    }
    std::uint8_t buffer[256];
    // Reads until the port has nothing left: 600 waiting bytes may come as 256, 256 and 88, then 0
    // ends the loop.
    for (std::size_t n; (n = port.receive(buffer, sizeof buffer)) > 0;)
      for (std::size_t i = 0; i < n; ++i) farEnd.fromPc(buffer[i], now);
    farEnd.advance(now);
    pending += farEnd.toPc();
    if (!pending.empty())
      pending.erase(0, port.send(reinterpret_cast<const std::uint8_t*>(pending.data()), pending.size()));
    // Set after the send, so answers made in this pass are offered to the cable before a carrier
    // drop is.
    port.setCarrier(farEnd.carrier());

    // The shortest need wins, a negative limit meaning no timeout. A timer due in 500 ms gives
    // 500, unsent output cuts that to 10, and a missing descriptor alone cuts it to 100. An
    // overdue timer gives 0, and the next pass follows at once.
    int limit = InputPump::NO_LIMIT;
    if (auto next = farEnd.nextEventMs()) limit = *next > now ? static_cast<int>(*next - now) : 0;
    if (!pending.empty() && (limit < 0 || limit > RETRY_SEND_MS)) limit = RETRY_SEND_MS;
    if (fd < 0 && (limit < 0 || limit > IDLE_LOOK_MS)) limit = IDLE_LOOK_MS;
    pump.wait(limit);
  }
  // The pump belongs to the caller and may serve another run, so no source may stay behind in it.
  if (source != 0) pump.removeSource(source);
}

std::unique_ptr<SimPort> hostLinePort(HostLine& line, bool carriesModemLines) {
  return std::make_unique<HostLinePort>(line, carriesModemLines);
}

// The options never change here, so reopening the line does not restart the far end.
std::unique_ptr<HostLine> makeInProcessSimLine(FarEndOptions options, PageBook book) {
  return std::make_unique<SimProgramLine>([options] { return options; },
                                          [book = std::move(book)](const FarEndOptions&) { return book; });
}

std::unique_ptr<HostLine> makeInProcessSimLine(std::function<FarEndOptions()> options,
                                               std::function<PageBook(const FarEndOptions&)> pages) {
  return std::make_unique<SimProgramLine>(std::move(options), std::move(pages));
}

// Words apply from left to right, a later one overriding an earlier one of its kind. On failure
// the words before the unknown one have already changed options.
bool applySimOptions(const std::string& text, FarEndOptions& options, std::string* error) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // One past the end stops the loop. A trailing comma instead leaves start at the end, giving
    // one empty word that is skipped, so "card,,fault=monday," is accepted.
    start = comma == std::string::npos ? text.size() + 1 : comma + 1;
    if (word.empty()) continue;
    if (auto p = personalityFromName(word)) {
      options.personality = *p;
    } else if (word.rfind("fault=", 0) == 0 && faultFromName(word.substr(6))) {
      options.fault = *faultFromName(word.substr(6));
    } else if (word.rfind("quotes=", 0) == 0 && word.size() > 7) {
      // An empty value is refused as an unknown word. As commas separate words, the value itself
      // cannot contain one.
      options.quotes = word.substr(7);
    } else if (word.rfind("continue=", 0) == 0 && word.size() > 9) {
      options.continued = word.substr(9);
    } else if (word == "layout=mixed") {
      options.layout = 0;
    } else if (word.size() == 8 && word.rfind("layout=", 0) == 0 && word[7] >= '1' && word[7] <= '4') {
      options.layout = word[7] - '0';
    } else {
      if (error) *error = "option de videotex-sim inconnue : " + word;
      return false;
    }
  }
  return true;
}

}  // namespace tv::sim
