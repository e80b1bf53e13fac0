#pragma once
// Serves a FarEnd over a cable until told to stop: the PC's bytes, its DTR and its hook go
// in as they come, with the time they came; the far end's answers and carrier go out. The
// runner sleeps in one poll until the cable has something or the far end's next timer is
// due, so an idle line costs nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_line.h"
#include "platform/input_pump.h"
#include "sim/far_end.h"

namespace tv::sim {

// The far end's side of a cable.
class SimPort {
 public:
  virtual ~SimPort() = default;
  // -1 when there is nothing to wait on.
  virtual int readDescriptor() = 0;
  virtual std::size_t receive(std::uint8_t* data, std::size_t size) = 0;
  // Takes what it can now.
  virtual std::size_t send(const std::uint8_t* data, std::size_t size) = 0;
  virtual void setCarrier(bool on) = 0;
  // The PC's DTR, where the cable carries it.
  virtual std::optional<bool> dtr() { return std::nullopt; }
  struct HookChange {
    bool closed = false;
    std::uint64_t ms = 0;
  };
  virtual std::vector<HookChange> hookChanges() { return {}; }
  // The PC's side is gone for good (a TCP client that closed).
  virtual bool finished() { return false; }
};

// Milliseconds on the steady clock: the runner's time, and the hook changes'.
std::uint64_t steadyMs();

// Runs until stop is set (and pump notified) or the port is finished.
void serveFarEnd(FarEnd& farEnd, SimPort& port, InputPump& pump, const std::atomic<bool>& stop);

// The far end's side of a host line (a pty we made, a serial device, an accepted
// connection): bytes both ways, our carrier out as DTR/RTS, the PC's DTR in as DSR.
std::unique_ptr<SimPort> hostLinePort(HostLine& line, bool carriesModemLines);

// `[serial] COMn = sim`: the program's end of an in-process cable whose far end runs on a
// thread of its own, stopped and joined when the line is destroyed.
std::unique_ptr<HostLine> makeInProcessSimLine(FarEndOptions options, PageBook book);
// The same, with the far end's options asked again whenever the line opens: a far end of
// another personality (the user chose other equipment) starts afresh then, with the pages
// made for it.
std::unique_ptr<HostLine> makeInProcessSimLine(std::function<FarEndOptions()> options,
                                               std::function<PageBook(const FarEndOptions&)> pages);

// "sim:OPTIONS" text: a personality (minitel, hayes, card) and fault=NAME, comma separated.
// False with a French reason for a word it does not know.
bool applySimOptions(const std::string& text, FarEndOptions& options, std::string* error);

}  // namespace tv::sim
