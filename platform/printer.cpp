#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace tv {
namespace {

std::uint8_t failureStatus(int error) {
  if (error == ENOSPC) return PRINTER_TIME_OUT | PRINTER_OUT_OF_PAPER;
  return PRINTER_TIME_OUT | PRINTER_IO_ERROR;
}

long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleepMs(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// A write into a pipe whose command has gone raises SIGPIPE, which would end the program:
// it is held back on this thread for the write and a SIGPIPE of ours is taken off again.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly_, &saved_);
    sigset_t pending;
    sigpending(&pending);
    alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeHeld() {
    if (!alreadyPending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec none{};
        sigtimedwait(&pipeOnly_, nullptr, &none);
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipeOnly_;
  sigset_t saved_;
  bool alreadyPending_ = false;
};

// The command runs as system() would run it, with the job on its input. Its output would
// land on the program's screen, so it goes nowhere; its own process group keeps the
// terminal's Ctrl-C away from a print in progress.
int spawnCommand(const std::string& command, int input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT}) sigaddset(&defaults, signal);
  sigset_t noMask;
  sigemptyset(&noMask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &noMask);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::string shell = "/bin/sh", dashC = "-c", text = command;
  char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

}  // namespace

HostPrinter::HostPrinter(const std::array<PrinterSink, PRINTER_PORT_COUNT>& sinks,
                         HostPrinterTimeouts timeouts)
    : timeouts_(timeouts) {
  for (std::size_t i = 0; i < PRINTER_PORT_COUNT; ++i) ports_[i].sink = sinks[i];
}

HostPrinter::~HostPrinter() {
  for (Port& port : ports_) close(port);
  collectLingering();
}

std::uint8_t HostPrinter::printByte(std::size_t port, std::uint8_t byte) {
  if (port >= PRINTER_PORT_COUNT) return PRINTER_TIME_OUT | PRINTER_IO_ERROR;
  Port& p = ports_[port];
  if (p.fd < 0) {
    const std::uint8_t status = open(p);
    if (status & PRINTER_TIME_OUT) return status;
  }
  return write(p, byte);
}

std::uint8_t HostPrinter::endJob(std::size_t port) {
  if (port >= PRINTER_PORT_COUNT) return PRINTER_TIME_OUT | PRINTER_IO_ERROR;
  return close(ports_[port]);
}

std::uint8_t HostPrinter::open(Port& port) {
  collectLingering();
  const std::string& target = port.sink.target;
  switch (port.sink.kind) {
    case PrinterSink::Kind::FILE:
      // Non-blocking, so that a FIFO nobody reads refuses at once instead of hanging.
      port.fd = ::open(target.c_str(),
                       O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
      break;
    case PrinterSink::Kind::DEVICE:
      port.fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      break;
    case PrinterSink::Kind::PIPE: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) return failureStatus(errno);
      port.pid = spawnCommand(target, ends[0]);
      ::close(ends[0]);
      if (port.pid < 0) {
        ::close(ends[1]);
        return PRINTER_TIME_OUT | PRINTER_IO_ERROR;
      }
      fcntl(ends[1], F_SETFL, O_NONBLOCK);
      port.fd = ends[1];
      break;
    }
  }
  return port.fd < 0 ? failureStatus(errno) : PRINTER_READY;
}

std::uint8_t HostPrinter::write(Port& port, std::uint8_t byte) {
  const long long deadline = monotonicMs() + timeouts_.byteMs;
  for (;;) {
    ssize_t written;
    int error;
    {
      SigpipeHeld held;
      written = ::write(port.fd, &byte, 1);
      error = errno;
    }
    if (written == 1) return PRINTER_READY;
    if (written < 0 && error == EINTR) continue;
    if (written < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
      const long long left = deadline - monotonicMs();
      if (left <= 0) return PRINTER_TIME_OUT;  // still open: a busy printer may come back
      pollfd ready{port.fd, POLLOUT, 0};
      if (poll(&ready, 1, static_cast<int>(left)) < 0 && errno != EINTR)
        return PRINTER_TIME_OUT | PRINTER_IO_ERROR;
      continue;
    }
    // Gone for good (no device, no paper, the command ended): the next byte starts afresh.
    close(port);
    return failureStatus(written == 0 ? EIO : error);
  }
}

std::uint8_t HostPrinter::close(Port& port) {
  std::uint8_t status = PRINTER_READY;
  if (port.fd >= 0 && ::close(port.fd) != 0 && errno != EINTR) status = failureStatus(errno);
  port.fd = -1;
  if (port.pid > 0) {
    const long long deadline = monotonicMs() + timeouts_.jobEndMs;
    int wstatus = 0;
    pid_t done = 0;
    while ((done = waitpid(port.pid, &wstatus, WNOHANG)) == 0 && monotonicMs() < deadline)
      sleepMs(5);
    if (done == 0) {
      lingering_.push_back(port.pid);
    } else if (done < 0 || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
      status = PRINTER_TIME_OUT | PRINTER_IO_ERROR;
    }
    port.pid = -1;
  }
  return status;
}

void HostPrinter::collectLingering() {
  std::erase_if(lingering_, [](int pid) {
    int wstatus = 0;
    return waitpid(pid, &wstatus, WNOHANG) != 0;
  });
}

}  // namespace tv
