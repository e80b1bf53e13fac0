// Host lines over descriptors. They are all non-blocking: the port's reader thread sleeps in
// poll() on readDescriptor(), and a write takes what the kernel takes now.
#include "platform/serial_lines.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tv {

namespace {

constexpr int CONNECT_TIME_OUT_MS = 3000;

std::string reasonOf(const std::string& what, int error) {
  return what + " : " + std::strerror(error);
}

speed_t termiosSpeed(std::uint32_t baud) {
  switch (baud) {
    case 75: return B75;
    case 110: return B110;
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    default: return B1200;
  }
}

// Raw bytes both ways, the format the UART was given, modem lines ignored by the kernel (we
// read carrier ourselves).
void applyTermios(int fd, const LineFormat& format) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  switch (format.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  if (format.parity != Parity::NONE) t.c_cflag |= PARENB;
  if (format.parity == Parity::ODD) t.c_cflag |= PARODD;
  if (format.stopBits == 2) t.c_cflag |= CSTOPB;
  t.c_cflag |= CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, termiosSpeed(format.baud));
  cfsetospeed(&t, termiosSpeed(format.baud));
  tcsetattr(fd, TCSANOW, &t);
}

class DescriptorLine : public HostLine {
 public:
  ~DescriptorLine() override { closeDescriptor(); }
  void close() override { closeDescriptor(); }
  bool isOpen() const override { return fd_ >= 0; }
  std::size_t write(const std::uint8_t* data, std::size_t size) override {
    if (fd_ < 0 || size == 0) return 0;
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) lostPeer();
      return 0;
    }
    return static_cast<std::size_t>(n);
  }
  std::size_t read(std::uint8_t* data, std::size_t size) override {
    if (fd_ < 0) return 0;
    ssize_t n = ::read(fd_, data, size);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) lostPeer();
    return 0;
  }
  int readDescriptor() const override { return fd_; }
  void setFormat(const LineFormat& format) override { format_ = format; }
  void setModemControl(const ModemControl& control) override { control_ = control; }
  std::string description() const override { return description_; }

 protected:
  // Opens the terminal device at description_ in the line's format; anything that is not a
  // terminal is refused, its path followed by notTerminal.
  bool openTerminal(const char* notTerminal, std::string* error) {
    fd_ = ::open(description_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      if (error) *error = reasonOf(description_, errno);
      return false;
    }
    if (!isatty(fd_)) {
      if (error) *error = description_ + notTerminal;
      closeDescriptor();
      return false;
    }
    applyTermios(fd_, format_);
    return true;
  }
  // A read of 0 or an error: the far end is gone (the pty's other side closed, the socket was
  // shut). What that means is the backend's business.
  virtual void lostPeer() {}
  void closeDescriptor() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // True when poll says the other side hung up: a pty whose other side nobody holds open.
  bool hungUp() const {
    if (fd_ < 0) return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  int fd_ = -1;
  LineFormat format_;
  ModemControl control_;
  std::string description_;
};

class SerialDeviceLine final : public DescriptorLine {
 public:
  explicit SerialDeviceLine(std::string path) { description_ = std::move(path); }
  bool open(std::string* error) override {
    if (fd_ >= 0) return true;
    if (!openTerminal(" : ce n'est pas une ligne série", error)) return false;
    applyControl();
    return true;
  }
  void setFormat(const LineFormat& format) override {
    format_ = format;
    if (fd_ >= 0) applyTermios(fd_, format_);
  }
  void setModemControl(const ModemControl& control) override {
    control_ = control;
    applyControl();
  }
  ModemStatus modemStatus() override {
    if (fd_ < 0) return {};
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return {true, true, true, false};  // no modem lines
    return {(bits & TIOCM_CAR) != 0, (bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0,
            (bits & TIOCM_RNG) != 0};
  }

 private:
  void applyControl() {
    if (fd_ < 0) return;
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    ioctl(fd_, control_.dataTerminalReady ? TIOCMBIS : TIOCMBIC, &dtr);
    ioctl(fd_, control_.requestToSend ? TIOCMBIS : TIOCMBIC, &rts);
  }
};

// Our own pty: we hold the master, someone else opens the slave.
class OwnPtyLine final : public DescriptorLine {
 public:
  bool open(std::string* error) override {
    if (fd_ >= 0) return true;
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) {
      if (error) *error = reasonOf("pty", errno);
      closeDescriptor();
      return false;
    }
    char name[128];
    if (ptsname_r(fd_, name, sizeof name) != 0) {
      if (error) *error = reasonOf("pty", errno);
      closeDescriptor();
      return false;
    }
    description_ = name;
    // Until its other side has been opened once, a pty's master does not report hang-up;
    // opening and closing it here puts the line in the state "nobody holds it".
    int other = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (other >= 0) ::close(other);
    applyTermios(fd_, format_);
    return true;
  }
  ModemStatus modemStatus() override {
    bool present = fd_ >= 0 && !hungUp();
    return {present, present, present, false};
  }
};

// Someone else's pty: we open its slave side; the owner holds the master.
class PtySlaveLine final : public DescriptorLine {
 public:
  explicit PtySlaveLine(std::string path) { description_ = std::move(path); }
  bool open(std::string* error) override {
    if (fd_ >= 0) return true;
    return openTerminal(" : ce n'est pas un pty", error);
  }
  void setFormat(const LineFormat& format) override {
    format_ = format;
    if (fd_ >= 0) applyTermios(fd_, format_);
  }
  ModemStatus modemStatus() override {
    bool present = fd_ >= 0 && !hungUp();
    return {present, present, present, false};
  }
};

class TcpLine final : public DescriptorLine {
 public:
  TcpLine(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {
    description_ = host_ + ":" + std::to_string(port_);
  }
  bool open(std::string* error) override {
    if (fd_ >= 0) return true;
    opened_ = connectNow(error);
    return opened_;
  }
  void close() override {
    opened_ = false;
    closeDescriptor();
  }
  bool isOpen() const override { return opened_; }
  void setModemControl(const ModemControl& control) override {
    bool rising = control.dataTerminalReady && !control_.dataTerminalReady;
    bool falling = !control.dataTerminalReady && control_.dataTerminalReady;
    control_ = control;
    if (!opened_) return;
    if (falling) {
      closeDescriptor();
    } else if (rising && fd_ < 0) {
      connectNow(nullptr);
    }
  }
  ModemStatus modemStatus() override {
    bool present = fd_ >= 0 && connected_;
    return {present, present, present, false};
  }

 protected:
  void lostPeer() override { connected_ = false; }

 private:
  bool connectNow(std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port_);
    int rc = getaddrinfo(host_.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
      if (error) *error = description_ + " : " + gai_strerror(rc);
      return false;
    }
    int lastError = ECONNREFUSED;
    for (addrinfo* a = found; a; a = a->ai_next) {
      int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) {
        lastError = errno;
        continue;
      }
      // Never longer than CONNECT_TIME_OUT_MS: the program waits in the UART's register write.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
      if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int soError = ETIMEDOUT;
        if (::poll(&p, 1, CONNECT_TIME_OUT_MS) == 1) {
          socklen_t length = sizeof soError;
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
        }
        rc = soError == 0 ? 0 : -1;
        errno = soError;
      }
      if (rc == 0) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fd_ = fd;
        connected_ = true;
        break;
      }
      lastError = errno;
      ::close(fd);
    }
    freeaddrinfo(found);
    if (fd_ < 0 && error) *error = reasonOf(description_, lastError);
    return fd_ >= 0;
  }

  std::string host_;
  std::uint16_t port_;
  bool opened_ = false;
  bool connected_ = false;
};

class UnavailableLine final : public HostLine {
 public:
  UnavailableLine(std::string description, std::string reason)
      : description_(std::move(description)), reason_(std::move(reason)) {}
  bool open(std::string* error) override {
    if (error) *error = description_ + " : " + reason_;
    return false;
  }
  void close() override {}
  bool isOpen() const override { return false; }
  std::size_t write(const std::uint8_t*, std::size_t) override { return 0; }
  std::size_t read(std::uint8_t*, std::size_t) override { return 0; }
  int readDescriptor() const override { return -1; }
  void setFormat(const LineFormat&) override {}
  void setModemControl(const ModemControl&) override {}
  ModemStatus modemStatus() override { return {}; }
  std::string description() const override { return description_; }

 private:
  std::string description_;
  std::string reason_;
};

}  // namespace

std::unique_ptr<HostLine> makeSerialDeviceLine(const std::string& path) {
  return std::make_unique<SerialDeviceLine>(path);
}
std::unique_ptr<HostLine> makeOwnPtyLine() { return std::make_unique<OwnPtyLine>(); }
std::unique_ptr<HostLine> makePtyLine(const std::string& path) {
  return std::make_unique<PtySlaveLine>(path);
}
std::unique_ptr<HostLine> makeTcpLine(const std::string& host, std::uint16_t port) {
  return std::make_unique<TcpLine>(host, port);
}
std::unique_ptr<HostLine> makeUnavailableLine(const std::string& description,
                                              const std::string& reason) {
  return std::make_unique<UnavailableLine>(description, reason);
}

}  // namespace tv
