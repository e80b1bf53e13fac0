// The in-process cable, the `sim` registration and the choice of backend for a setting.
#include "platform/host_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <mutex>

#include "platform/serial_lines.h"

namespace tv {

namespace {

// A pipe whose only use is to wake a poll(): one byte means "look again". Writes that find it
// full are fine, the reader is awake already.
class WakePipe {
 public:
  WakePipe() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
  }
  ~WakePipe() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  void raise() {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(fds_[1], &c, 1);
  }
  void drain() {
    char buffer[64];
    while (::read(fds_[0], buffer, sizeof buffer) > 0) {
    }
  }
  int readEnd() const { return fds_[0]; }

 private:
  int fds_[2];
};

}  // namespace

class InProcessCable {
 public:
  std::mutex mutex;
  std::deque<std::uint8_t> toProgram;
  std::deque<std::uint8_t> toPeer;
  ModemStatus status;
  ModemControl control;
  LineFormat format;
  std::vector<InProcessPeer::HookChange> hookChanges;
  bool programOpen = false;
  bool programAttached = true;
  WakePipe programWake;
  WakePipe peerWake;
};

namespace {

class ProgramEnd final : public HostLine {
 public:
  ProgramEnd(std::shared_ptr<InProcessCable> cable, std::string description)
      : cable_(std::move(cable)), description_(std::move(description)) {}
  ~ProgramEnd() override {
    std::lock_guard lock(cable_->mutex);
    cable_->programAttached = false;
    cable_->peerWake.raise();
  }
  bool open(std::string*) override {
    std::lock_guard lock(cable_->mutex);
    cable_->programOpen = true;
    return true;
  }
  void close() override {
    std::lock_guard lock(cable_->mutex);
    cable_->programOpen = false;
    cable_->peerWake.raise();
  }
  bool isOpen() const override {
    std::lock_guard lock(cable_->mutex);
    return cable_->programOpen;
  }
  std::size_t write(const std::uint8_t* data, std::size_t size) override {
    std::lock_guard lock(cable_->mutex);
    if (!cable_->programOpen) return 0;
    cable_->toPeer.insert(cable_->toPeer.end(), data, data + size);
    cable_->peerWake.raise();
    return size;
  }
  std::size_t read(std::uint8_t* data, std::size_t size) override {
    std::lock_guard lock(cable_->mutex);
    cable_->programWake.drain();
    if (!cable_->programOpen) return 0;
    std::size_t n = std::min(size, cable_->toProgram.size());
    for (std::size_t i = 0; i < n; ++i) {
      data[i] = cable_->toProgram.front();
      cable_->toProgram.pop_front();
    }
    return n;
  }
  int readDescriptor() const override {
    std::lock_guard lock(cable_->mutex);
    return cable_->programOpen ? cable_->programWake.readEnd() : -1;
  }
  void setFormat(const LineFormat& format) override {
    std::lock_guard lock(cable_->mutex);
    cable_->format = format;
    cable_->peerWake.raise();
  }
  void setModemControl(const ModemControl& control) override {
    std::lock_guard lock(cable_->mutex);
    cable_->control = control;
    cable_->peerWake.raise();
  }
  ModemStatus modemStatus() override {
    std::lock_guard lock(cable_->mutex);
    return cable_->programOpen ? cable_->status : ModemStatus{};
  }
  void setHookClosed(bool closed) override {
    std::lock_guard lock(cable_->mutex);
    cable_->hookChanges.push_back({closed, InProcessPeer::Clock::now()});
    cable_->peerWake.raise();
  }
  std::string description() const override { return description_; }

 private:
  std::shared_ptr<InProcessCable> cable_;
  std::string description_;
};

class PeerEnd final : public InProcessPeer {
 public:
  explicit PeerEnd(std::shared_ptr<InProcessCable> cable) : cable_(std::move(cable)) {}
  void send(const std::uint8_t* data, std::size_t size) override {
    std::lock_guard lock(cable_->mutex);
    cable_->toProgram.insert(cable_->toProgram.end(), data, data + size);
    cable_->programWake.raise();
  }
  std::size_t receive(std::uint8_t* data, std::size_t size) override {
    std::lock_guard lock(cable_->mutex);
    cable_->peerWake.drain();
    std::size_t n = std::min(size, cable_->toPeer.size());
    for (std::size_t i = 0; i < n; ++i) {
      data[i] = cable_->toPeer.front();
      cable_->toPeer.pop_front();
    }
    return n;
  }
  int readDescriptor() const override { return cable_->peerWake.readEnd(); }
  void setModemStatus(const ModemStatus& status) override {
    std::lock_guard lock(cable_->mutex);
    cable_->status = status;
    cable_->programWake.raise();
  }
  ModemControl modemControl() const override {
    std::lock_guard lock(cable_->mutex);
    return cable_->control;
  }
  LineFormat format() const override {
    std::lock_guard lock(cable_->mutex);
    return cable_->format;
  }
  std::vector<HookChange> takeHookChanges() override {
    std::lock_guard lock(cable_->mutex);
    std::vector<HookChange> changes;
    changes.swap(cable_->hookChanges);
    return changes;
  }
  bool programAttached() const override {
    std::lock_guard lock(cable_->mutex);
    return cable_->programAttached && cable_->programOpen;
  }

 private:
  std::shared_ptr<InProcessCable> cable_;
};

std::mutex registryMutex;
InProcessLineFactory& registeredFactory() {
  static InProcessLineFactory factory;
  return factory;
}

}  // namespace

InProcessCablePair makeInProcessCable(std::string description) {
  auto cable = std::make_shared<InProcessCable>();
  InProcessCablePair pair;
  pair.programEnd = std::make_unique<ProgramEnd>(cable, std::move(description));
  pair.peerEnd = std::make_shared<PeerEnd>(cable);
  return pair;
}

void registerInProcessLine(InProcessLineFactory factory) {
  std::lock_guard lock(registryMutex);
  registeredFactory() = std::move(factory);
}

void clearInProcessLine() { registerInProcessLine(nullptr); }

std::unique_ptr<HostLine> makeHostLine(const SerialLineSetting& setting) {
  switch (setting.kind) {
    case SerialLineSetting::Kind::SIM: {
      InProcessLineFactory factory;
      {
        std::lock_guard lock(registryMutex);
        factory = registeredFactory();
      }
      std::unique_ptr<HostLine> line = factory ? factory(setting.device) : nullptr;
      if (!line) return makeUnavailableLine("sim", "pas de correspondant simulé dans ce programme");
      return line;
    }
    case SerialLineSetting::Kind::PTY:
      return setting.device.empty() ? makeOwnPtyLine() : makePtyLine(setting.device);
    case SerialLineSetting::Kind::TCP:
      return makeTcpLine(setting.host, setting.port);
    case SerialLineSetting::Kind::DEVICE:
      break;
  }
  return makeSerialDeviceLine(setting.device);
}

}  // namespace tv
