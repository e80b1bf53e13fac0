// The program's own connection procedure (the serial driver on the modelled UARTs, the line
// devices, establishConnection) against videotex-sim's far end, both on one virtual clock:
// models 1, 2, 4 and 10 connect, sign on and hang up, and each fault of the far end ends in
// the failure code it stands for.
#include <gtest/gtest.h>

#include <string>

#include "line_fixture.h"
#include "reception/line_devices.h"
#include "sim/far_end.h"

namespace tv {
namespace {

// The program's end of the cable to the far end: what the driver writes reaches the far end
// at the virtual time; modem status and controls go straight across.
class FarEndLine final : public HostLine {
 public:
  FarEndLine(sim::FarEnd& far, VirtualClock& time) : far_(far), time_(time) {}
  bool open(std::string*) override { return open_ = true; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  // Passes the bytes on within the call, all stamped with the same virtual time, and reports the
  // whole size as written. Replies are not fetched here.
  std::size_t write(const std::uint8_t* data, std::size_t size) override {
    for (std::size_t i = 0; i < size; ++i) far_.fromPc(data[i], time_.elapsedMs());
    return size;
  }
  // Gives nothing, and readDescriptor has no descriptor to wait on: the far end's bytes come in
  // through FarEndClock::sleepMs instead, which keeps the test free of real time.
  std::size_t read(std::uint8_t*, std::size_t) override { return 0; }
  int readDescriptor() const override { return -1; }
  void setFormat(const LineFormat&) override {}
  // Only DTR crosses to the far end, as that is what it may see dropped at a hang-up; RTS goes no
  // further.
  void setModemControl(const ModemControl& control) override {
    far_.setDtr(control.dataTerminalReady, time_.elapsedMs());
  }
  // Carrier is the far end's own state. The next two signals are constantly on and ring is off, so
  // the procedure depends on carrier alone.
  ModemStatus modemStatus() override { return {far_.carrier(), true, true, false}; }
  void setHookClosed(bool closed) override { far_.setHookClosed(closed, time_.elapsedMs()); }
  std::string description() const override { return "videotex-sim"; }

 private:
  sim::FarEnd& far_;
  VirtualClock& time_;
  bool open_ = false;
};

// Virtual time whose sleeps run the far end and hand what it says to the UART.
class FarEndClock final : public Clock {
 public:
  FarEndClock(VirtualClock& time, sim::FarEnd& far) : time_(time), far_(far) {}
  std::uint32_t ticksSinceMidnight() override { return time_.ticksSinceMidnight(); }
  // Advances time first, then lets the far end catch up, then feeds its output to port 0 through
  // the interrupt path. Replies arrive only during such sleeps, so code under test that waits for
  // an answer has to sleep between its reads.
  void sleepMs(std::uint32_t ms) override {
    time_.advanceMs(ms);
    far_.advance(time_.elapsedMs());
    if (hardware)
      for (char c : far_.toPc()) hardware->receive(0, static_cast<std::uint8_t>(c));
  }
  DosDate today() override { return time_.today(); }
  // Null until SimRig has built the hardware, which itself comes after the clock; until then a
  // sleep moves time and the far end but delivers nothing.
  SerialHardware* hardware = nullptr;

 private:
  VirtualClock& time_;
  sim::FarEnd& far_;
};

// Model 1 is the Minitel and 2 the plain phone line; other numbers, here 4 and 10, fall through to
// the Hayes modem.
sim::FarEndOptions optionsFor(int model, sim::Fault fault) {
  sim::FarEndOptions o;
  o.personality = model == 1 ? sim::Personality::MINITEL
                  : model == 2 ? sim::Personality::PHONE_LINE
                               : sim::Personality::HAYES;
  o.fault = fault;
  return o;
}

struct SimRig {
  // Builds from the line upwards: far end, hardware, driver, context, control. The clock and the
  // far-end line share the same time and far end, so what is written and what is waited for stay
  // on one time scale.
  SimRig(int model, sim::Fault fault)
      : far(optionsFor(model, fault), sim::defaultPageBook("BOURSE PLUS")), clock(time, far) {
    std::array<std::unique_ptr<HostLine>, COM_PORT_COUNT> lines;
    lines[0] = std::make_unique<FarEndLine>(far, time);
    hardware = std::make_unique<SerialHardware>(std::move(lines));
    hardware->setPacing(false);
    // Has to be set before the device is used, since replies reach the UART through this pointer.
    clock.hardware = hardware.get();
    driver = std::make_unique<SerialDriver>(*hardware, hardware->vectors(), clock);
    line = std::make_unique<LineContext>(LineContext{*driver, clock, &keys, &ui, &account, hardware.get()});
    settings.modemModel = static_cast<std::uint16_t>(model);
    control = std::make_unique<LineControl>(*line, settings);
    control->createLineDevice(model);
  }
  // Takes down in the reverse order of use: the control works through the driver, and the driver
  // holds a reference to the hardware.
  ~SimRig() {
    control.reset();
    driver.reset();
    hardware.reset();
  }

  VirtualClock time{{2026, 12, 22}, 1000};
  sim::FarEnd far;
  FarEndClock clock;
  std::unique_ptr<SerialHardware> hardware;
  std::unique_ptr<SerialDriver> driver;
  TestUi ui;
  HeldKeys keys;
  ServiceAccount account;
  BuiltInSettings settings;
  std::unique_ptr<LineContext> line;
  std::unique_ptr<LineControl> control;
};

TEST(SimConnection, EachModelConnectsSignsOnAndHangsUp) {
  for (int model : {1, 2, 4, 10}) {
    SimRig rig(model, sim::Fault::NONE);
    ASSERT_TRUE(rig.control->establishConnection()) << "model " << model;
    ASSERT_NE(rig.far.service(), nullptr) << "model " << model;
    EXPECT_TRUE(rig.far.service()->signedOn()) << "model " << model;
    if (model == 1) {
      EXPECT_FALSE(rig.far.linkOn(0x59, 0x51)) << "the Minitel's keyboard was cut from the modem";
      EXPECT_TRUE(rig.far.linkOn(0x58, 0x52)) << "and the service's pages shown again after the sign-on";
    }
    rig.control->hangUpLine();
    // The hang-up takes effect at the far end as virtual time passes, so two seconds are run
    // before its state is read.
    rig.clock.sleepMs(2000);
    EXPECT_EQ(rig.far.service(), nullptr) << "model " << model << ": the call is over";
    // Carrier is checked for the models other than 1; for the Minitel the ended service is the
    // evidence.
    if (model != 1) {
      EXPECT_FALSE(rig.far.carrier()) << "model " << model;
    }
  }
}

// The same fault can give different codes. Without a service, models 2 and 4 report
// CONNECT_NO_SERVICE, while model 1 gets as far as the sign-on and fails there.
TEST(SimConnection, EachFaultGivesItsFailureCode) {
  struct Case {
    int model;
    sim::Fault fault;
    int code;
  } cases[] = {
      {4, sim::Fault::NO_AT_ANSWER, CONNECT_DEVICE_FAILED}, {4, sim::Fault::NO_CARRIER, CONNECT_DEVICE_FAILED},
      {4, sim::Fault::NO_SERVICE, CONNECT_NO_SERVICE},      {4, sim::Fault::BAD_SIGN_ON, CONNECT_SIGN_ON_FAILED},
      {2, sim::Fault::NO_CARRIER, CONNECT_DEVICE_FAILED},   {2, sim::Fault::NO_SERVICE, CONNECT_NO_SERVICE},
      {2, sim::Fault::BAD_SIGN_ON, CONNECT_SIGN_ON_FAILED}, {1, sim::Fault::NO_SERVICE, CONNECT_SIGN_ON_FAILED},
      {1, sim::Fault::BAD_SIGN_ON, CONNECT_SIGN_ON_FAILED}, {10, sim::Fault::NO_CARRIER, CONNECT_DEVICE_FAILED},
  };
  for (const auto& c : cases) {
    SimRig rig(c.model, c.fault);
    EXPECT_FALSE(rig.control->establishConnection()) << c.model << " " << sim::faultName(c.fault);
    ASSERT_FALSE(rig.ui.events.empty());
    // The code is read from the last event, the question whether to retry, so the failure must be
    // the one that ended the procedure and not an earlier message.
    EXPECT_EQ(rig.ui.events.back(), "retry? " + std::to_string(c.code)) << c.model << " " << sim::faultName(c.fault);
  }
}

TEST(SimConnection, RecommencerDialsTheWholeConnectionAgain) {
  SimRig rig(4, sim::Fault::BAD_SIGN_ON);
  // Grants one retry. The fault remains, so the second attempt fails too and the call still
  // returns false.
  rig.ui.retries = 1;
  EXPECT_FALSE(rig.control->establishConnection());
  int dialled = 0;
  // Adds 1 for each matching event; two dialling messages show that the retry went back to the
  // start instead of repeating the sign-on alone.
  for (const auto& e : rig.ui.events) dialled += e == "status 11";
  EXPECT_EQ(dialled, 2);
}

}  // namespace
}  // namespace tv
