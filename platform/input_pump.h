#pragma once
// The one place an idle program waits. Everything it may be waiting for is a descriptor in a
// single poll(): the terminal's input, the serial lines, a self-pipe that signal handlers and
// other threads write to (a resize, Ctrl-Break, a line's reader thread), and a time limit from
// the caller, which is the next deadline of whoever polls. Nothing wakes on a period: an idle
// program sleeps until one of them is ready.
//
// A source is a descriptor and a callback that takes what is ready (reads it, or removes the
// source when the descriptor hung up); callbacks run inside wait(), on the owner's thread.
#include <cstdint>
#include <functional>
#include <vector>

namespace tv {

class InputPump {
 public:
  using SourceId = std::uint32_t;
  inline static constexpr int NO_LIMIT = -1;

  InputPump();
  ~InputPump();
  InputPump(const InputPump&) = delete;
  InputPump& operator=(const InputPump&) = delete;

  // onReady runs when fd is readable, hung up or in error. It must take what is there (or
  // remove the source), or the next wait comes back at once.
  SourceId addSource(int fd, std::function<void()> onReady);
  // Also from inside a callback; the source's callback does not run again.
  void removeSource(SourceId id);
  std::size_t sourceCount() const;

  // Ends the wait in progress, or the next one. Async-signal-safe and callable from any thread.
  void notify() noexcept;
  // The self-pipe's write end, for a signal handler that can reach no object: one byte there
  // is a notify().
  int notifyDescriptor() const { return wakeWrite_; }

  // Waits at most limitMs (0: only looks, NO_LIMIT: as long as it takes) for a source or a
  // notification, then runs the callbacks of the ready sources. True when anything came,
  // false when the time ran out.
  bool wait(int limitMs);

 private:
  struct Source {
    SourceId id = 0;
    int fd = -1;
    std::function<void()> onReady;
    bool removed = false;
  };

  std::vector<Source> sources_;
  SourceId nextId_ = 1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
};

}  // namespace tv
