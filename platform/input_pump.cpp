#include "platform/input_pump.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace tv {

InputPump::InputPump() {
  int ends[2];
  // Without its self-pipe the pump could sleep through a signal: better not to start at all.
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) std::abort();
  wakeRead_ = ends[0];
  wakeWrite_ = ends[1];
}

InputPump::~InputPump() {
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

InputPump::SourceId InputPump::addSource(int fd, std::function<void()> onReady) {
  const SourceId id = nextId_++;
  sources_.push_back(Source{id, fd, std::move(onReady), false});
  return id;
}

void InputPump::removeSource(SourceId id) {
  for (Source& source : sources_)
    if (source.id == id) source.removed = true;
}

std::size_t InputPump::sourceCount() const {
  return static_cast<std::size_t>(
      std::count_if(sources_.begin(), sources_.end(), [](const Source& s) { return !s.removed; }));
}

void InputPump::notify() noexcept {
  const char byte = 1;
  // A full pipe already holds a wake-up: nothing is lost when this write fails.
  [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
}

bool InputPump::wait(int limitMs) {
  std::erase_if(sources_, [](const Source& s) { return s.removed; });
  std::vector<pollfd> fds;
  fds.reserve(sources_.size() + 1);
  fds.push_back(pollfd{wakeRead_, POLLIN, 0});
  for (const Source& source : sources_) fds.push_back(pollfd{source.fd, POLLIN, 0});

  const int ready = ::poll(fds.data(), fds.size(), limitMs < 0 ? -1 : limitMs);
  // An interrupted poll is a signal, and the handler has written to the pipe: a wake-up too.
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return false;

  if (fds[0].revents != 0) {
    char bytes[64];
    while (::read(wakeRead_, bytes, sizeof bytes) > 0) {
    }
  }
  // Callbacks may add or remove sources: walk the ones polled, by position, as they were.
  const std::size_t polled = fds.size() - 1;
  for (std::size_t i = 0; i < polled; ++i) {
    if (fds[i + 1].revents == 0 || sources_[i].removed) continue;
    const std::function<void()> onReady = sources_[i].onReady;
    onReady();
  }
  return true;
}

}  // namespace tv
