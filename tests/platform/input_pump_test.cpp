// The input pump on real pipes, a real thread and a real signal: what wakes a wait, what
// does not, and how long an idle wait lasts.
#include "platform/input_pump.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace tv {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

struct Pipe {
  int readEnd = -1;
  int writeEnd = -1;
  Pipe() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    readEnd = ends[0];
    writeEnd = ends[1];
  }
  ~Pipe() {
    if (readEnd >= 0) close(readEnd);
    if (writeEnd >= 0) close(writeEnd);
  }
  void put(const std::string& bytes) const {
    ASSERT_EQ(write(writeEnd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string take() const {
    char buffer[256];
    const ssize_t n = read(readEnd, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
};

long msSince(SteadyClock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
}

TEST(InputPump, AnIdleWaitLastsItsLimitAndRunsNoCallback) {
  InputPump pump;
  Pipe line;
  int calls = 0;
  pump.addSource(line.readEnd, [&] { ++calls; });
  const auto start = SteadyClock::now();
  EXPECT_FALSE(pump.wait(60));
  EXPECT_GE(msSince(start), 60);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(pump.wait(0)) << "a look without waiting finds nothing either";
}

TEST(InputPump, EachReadySourceRunsItsOwnCallback) {
  InputPump pump;
  Pipe keyboard, serial, silent;
  std::string fromKeyboard, fromSerial;
  int silentCalls = 0;
  pump.addSource(keyboard.readEnd, [&] { fromKeyboard += keyboard.take(); });
  pump.addSource(serial.readEnd, [&] { fromSerial += serial.take(); });
  pump.addSource(silent.readEnd, [&] { ++silentCalls; });
  keyboard.put("a");
  serial.put("ATZ");
  EXPECT_TRUE(pump.wait(InputPump::NO_LIMIT));
  EXPECT_EQ(fromKeyboard, "a");
  EXPECT_EQ(fromSerial, "ATZ");
  EXPECT_EQ(silentCalls, 0);
}

TEST(InputPump, ABlockedWaitEndsWhenALineBringsAByte) {
  InputPump pump;
  Pipe line;
  std::string got;
  pump.addSource(line.readEnd, [&] { got += line.take(); });
  std::thread peer([&] {
    std::this_thread::sleep_for(30ms);
    line.put("x");
  });
  const auto start = SteadyClock::now();
  EXPECT_TRUE(pump.wait(5000));
  peer.join();
  EXPECT_EQ(got, "x");
  EXPECT_LT(msSince(start), 2000) << "woken by the byte, not by the limit";
}

TEST(InputPump, NotifyWakesAWaitFromAnotherThreadOrAheadOfIt) {
  InputPump pump;
  std::thread reader([&] {
    std::this_thread::sleep_for(30ms);
    pump.notify();
  });
  const auto start = SteadyClock::now();
  EXPECT_TRUE(pump.wait(InputPump::NO_LIMIT));
  reader.join();
  EXPECT_LT(msSince(start), 2000);

  // Told before the wait begins: the wait does not sleep through it.
  pump.notify();
  pump.notify();
  EXPECT_TRUE(pump.wait(InputPump::NO_LIMIT));
  EXPECT_FALSE(pump.wait(0)) << "the notes are taken, not left to wake every later wait";
}

TEST(InputPump, ANotifyFromASignalHandlerEndsTheWait) {
  static int notifyDescriptor = -1;
  InputPump pump;
  notifyDescriptor = pump.notifyDescriptor();
  struct sigaction action {}, previous {};
  action.sa_handler = [](int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(notifyDescriptor, &byte, 1);
  };
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // even a restarted poll must not sleep on
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  const pthread_t waiter = pthread_self();
  std::thread sender([waiter] {
    std::this_thread::sleep_for(30ms);
    pthread_kill(waiter, SIGUSR1);
  });
  const auto start = SteadyClock::now();
  EXPECT_TRUE(pump.wait(5000));
  sender.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_LT(msSince(start), 2000);
}

TEST(InputPump, RemovedSourcesAreNotPolledAgainEvenFromInsideACallback) {
  InputPump pump;
  Pipe first, second;
  int firstCalls = 0, secondCalls = 0;
  InputPump::SourceId secondId = 0;
  pump.addSource(first.readEnd, [&] {
    ++firstCalls;
    first.take();
    pump.removeSource(secondId);  // the line hung up meanwhile, say
  });
  secondId = pump.addSource(second.readEnd, [&] { ++secondCalls; });
  first.put("a");
  second.put("b");
  EXPECT_TRUE(pump.wait(0));
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0) << "removed before its turn came";
  EXPECT_EQ(pump.sourceCount(), 1u);
  EXPECT_FALSE(pump.wait(20)) << "its unread byte no longer wakes anyone";
  EXPECT_EQ(secondCalls, 0);
}

TEST(InputPump, ASourceAddedInACallbackIsPolledFromTheNextWait) {
  InputPump pump;
  Pipe first, added;
  std::string got;
  pump.addSource(first.readEnd, [&] {
    first.take();
    pump.addSource(added.readEnd, [&] { got += added.take(); });
  });
  first.put("a");
  added.put("b");
  EXPECT_TRUE(pump.wait(0));
  EXPECT_EQ(got, "");
  EXPECT_TRUE(pump.wait(0));
  EXPECT_EQ(got, "b");
}

TEST(InputPump, AHungUpDescriptorWakesTheWaitSoItsOwnerCanRemoveIt) {
  InputPump pump;
  Pipe line;
  InputPump::SourceId id = 0;
  bool hungUp = false;
  id = pump.addSource(line.readEnd, [&] {
    if (line.take().empty()) {
      hungUp = true;
      pump.removeSource(id);
    }
  });
  close(line.writeEnd);
  line.writeEnd = -1;
  EXPECT_TRUE(pump.wait(1000));
  EXPECT_TRUE(hungUp);
  EXPECT_FALSE(pump.wait(0));
}

}  // namespace
}  // namespace tv
