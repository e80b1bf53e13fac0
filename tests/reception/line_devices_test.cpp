/*
 * Checks how the line devices dial, connect, sign on and hang up, against a far end that plays
 * scripted answers. A test that needs a line builds a ScriptedRig, gives the peer its rules or
 * faults, runs a device directly or through LineControl, then compares the bytes written, the
 * dialog events and the time elapsed on the rig's clock. The peer's answers have to be set before
 * the call under test, because connecting and waiting run to their end inside that one call. The
 * last tests check what choosing a model does to the driver's ports and to the modem commands.
 */
#include "reception/line_devices.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/reception/line_fixture.h"

namespace tv {
namespace {

// The line control keeps its settings by reference, so they outlive every test.
const BuiltInSettings& defaultSettings() {
  static const BuiltInSettings settings{};
  return settings;
}

using namespace tv::literals;

std::string text(Cp437View v) { return std::string(v.data(), v.size()); }

// P becomes the pause character and T the tone-wait character, in either case; digits stay and
// other characters go, then 3615 follows. So "0T-1" gives 0, W, 1 and 3615. The last prefix has 43
// digits, of which 40 are kept.
TEST(DialString, TranslatesThePrefixForTheDevice) {
  struct Case {
    const char* prefix;
    char pause, toneWait;
    const char* dialled;
  };
  const Case cases[] = {
      {"", ',', 'W', "3615"},
      {"0P", ',', 'W', "0,3615"},
      {"0P", ' ', ',', "0 3615"},  // model 3: a blank pauses
      {"0T-1", ',', 'W', "0W13615"},
      {"p9t", ',', 'W', ",9W3615"},
      {"(16) 1 A", ',', 'W', "1613615"},
      {"0123456789012345678901234567890123456789999", ',', 'W',
       "01234567890123456789012345678901234567893615"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(dialString(c.prefix, c.pause, c.toneWait)), c.dialled) << c.prefix;
}

TEST(WaitForText, FindsEveryTextThatIsInTheStream) {
  struct Case {
    const char* stream;
    const char* wanted;
    // Zero sets no limit. Otherwise the text must be complete within that many characters: in
    // "xxxOK" the K is the fifth, so 4 fails and 5 succeeds.
    std::uint32_t limit;
    bool ignoreCase;
    bool found;
  };
  const Case cases[] = {
      {"OOK", "OK", 0, false, true},  // the second O starts the match again
      {"OOOK", "OK", 0, false, true},
      {"ABABC", "ABC", 0, false, true},
      {"AABAAB", "AAB", 0, false, true},
      {"xx OK", "OK", 0, false, true},
      {"O K", "OK", 0, false, false},
      {"\r\nok\r\n", "OK", 0, true, true},
      {"\r\nok\r\n", "OK", 0, false, false},
      {"xxxOK", "OK", 4, false, false},  // the limit counts every character
      {"xxxOK", "OK", 5, false, true},
  };
  for (const Case& c : cases) {
    ScriptedRig rig;
    // The port is opened and receiving enabled before the peer speaks, so that the stream finds a
    // receiver from its first byte.
    rig.driver->openPort(0, 1, 1, 7, 1);
    rig.driver->setReceiveEnabled(0, true);
    rig.peer.say(c.stream, rig.time.elapsedMs());
    const bool found = c.ignoreCase ? waitForTextIgnoringCase(*rig.line, c.wanted, 18, c.limit)
                                    : waitForText(*rig.line, c.wanted, 18, c.limit);
    EXPECT_EQ(found, c.found) << c.stream << " / " << c.wanted;
  }
}

TEST(WaitForText, TimesOutAlsoAcrossMidnight) {
  // The second start lies 10 ticks before the day counter wraps, so a wait of 20 ticks ends after
  // midnight. A plain "now minus start" would go wrong there.
  for (std::uint32_t start : {std::uint32_t{1000}, TICKS_PER_DAY - 10}) {
    ScriptedRig rig(start);
    rig.driver->openPort(0, 1, 1, 7, 1);
    rig.driver->setReceiveEnabled(0, true);
    const std::uint64_t before = rig.time.elapsedMs();
    EXPECT_FALSE(waitForText(*rig.line, "OK", 20, 0));
    const double ticks = (rig.time.elapsedMs() - before) * TICKS_PER_SECOND / 1000.0;
    // The wait may not end early; the 2.5 ticks above the 20 leave room for the granularity of
    // ticks and polls.
    EXPECT_GE(ticks, 20.0) << start;
    EXPECT_LE(ticks, 22.5) << start;
  }
}

// One attempt budget of 250 over the whole text, then one try per character: a line that
// never takes a byte costs a bounded time and loses the characters.
TEST(SendString, TheAttemptBudgetRunsOverTheWholeText) {
  ScriptedRig rig;
  rig.driver->openPort(0, 1, 1, 7, 1);
  rig.peer.refuseBytes = true;
  sendString(*rig.line, "ABCDEFGHIJ");
  // 'A' goes into the holding register (taken by the UART, never by the line); every later
  // writeByte polls 1001 times, each poll retrying the held byte: 250 attempts for 'B', which
  // spend the budget, then one for each of the 8 others.
  const std::uint64_t polls = WRITE_POLL_LIMIT + 1;
  // The leading 1 is the try made for 'A' itself. With 1001 polls an attempt, the total is 1 + 258
  // * 1001 = 258259 refusals.
  EXPECT_EQ(rig.peer.refused, 1 + 250 * polls + 8 * polls);
  EXPECT_TRUE(rig.peer.written.empty());
}

// The whole procedure with a Hayes modem, and its hang-up with the guard times.
TEST(HayesConnection, ConnectsSignsOnAndHangsUp) {
  ScriptedRig rig;
  rig.hayesAndService();
  auto device = makeLineDevice(4, *rig.line, 0, {});
  ASSERT_EQ(device->connect(""), CONNECT_OK);
  // The empty prefix leaves only the comma before 3615. The literal is split before the final A
  // because A is a hexadecimal digit and would otherwise be read as part of the \x13 escape.
  EXPECT_EQ(rig.peer.written, "\rATZ\rATB2\rATDP,3615\rTICKERVUE\x13HK4QZ9TR2\x13" "A");
  EXPECT_EQ(rig.scripted().format_, (LineFormat{1200, 7, 1, Parity::EVEN}));
  EXPECT_EQ(rig.ui.events, (std::vector<std::string>{"open", "status 9", "status 11",
                                                     "status 10", "close"}));
  EXPECT_EQ(rig.ui.lastBar, Cp437String(20, static_cast<char>(0xDB)));

  // Both values are taken before hanging up: the index separates the hang-up's bytes from those of
  // the connection, and the time is the start of the first guard interval.
  const std::size_t before = rig.peer.writes.size();
  const std::uint64_t lastWrite = rig.peer.writes.back().first;
  rig.peer.rules.push_back({"ATH\r", "\r\nOK\r\n"});
  device->hangUp();
  std::string after;
  for (std::size_t i = before; i < rig.peer.writes.size(); ++i) after += rig.peer.writes[i].second;
  EXPECT_EQ(after, "+++ATH\r");
  const std::uint64_t plus = rig.peer.writes[before].first;
  // The hang-up writes three plus signs at before to before + 2, so before + 3 is the A of ATH.
  const std::uint64_t ath = rig.peer.writes[before + 3].first;
  // A Hayes modem takes +++ as its escape only with silence around it; without these pauses it
  // would pass the plus signs on as data and stay online.
  EXPECT_GE(plus - lastWrite, 1000u);
  EXPECT_GE(ath - rig.peer.writes[before + 2].first, 1100u);
  EXPECT_FALSE(rig.scripted().control_.dataTerminalReady);
}

TEST(HayesConnection, EachFailureHasItsCode) {
  struct Case {
    const char* what;
    std::function<void(ScriptedRig&)> farEnd;
    int code;
  };
  const std::vector<Case> cases = {
      {"no modem", [](ScriptedRig& r) { r.peer.lineAvailable = false; }, CONNECT_DEVICE_FAILED},
      {"no OK", [](ScriptedRig& r) { r.service(); }, CONNECT_DEVICE_FAILED},
      {"no carrier",
       [](ScriptedRig& r) {
         r.peer.rules.push_back({"\rATZ\r", "OK"});
         r.peer.rules.push_back({"ATB2\r", "OK"});
       },
       CONNECT_DEVICE_FAILED},
      {"no service",
       [](ScriptedRig& r) {
         r.peer.rules.push_back({"\rATZ\r", "OK"});
         r.peer.rules.push_back({"ATB2\r", "OK"});
         // The modem reports CONNECT and carrier comes up, but no rule sends the service's
         // greeting, so the failure moves one stage further than in the case before.
         r.peer.rules.push_back({"ATDP,3615\r", "CONNECT", 100, [&r] { r.peer.status.carrier = true; }});
       },
       CONNECT_NO_SERVICE},
      {"bad sign-on",
       [](ScriptedRig& r) {
         r.hayesAndService();
         // The far end is set up first and the account changed afterwards, so the two disagree and
         // the connection gets as far as the sign-on.
         r.account.password = Secret("WRONG000");
       },
       CONNECT_SIGN_ON_FAILED},
      {"another title",
       [](ScriptedRig& r) {
         r.hayesAndService();
         r.account.serviceName = "AUTRE TITRE";
       },
       CONNECT_SIGN_ON_FAILED},
  };
  for (const Case& c : cases) {
    ScriptedRig rig;
    c.farEnd(rig);
    auto device = makeLineDevice(4, *rig.line, 0, {});
    EXPECT_EQ(device->connect(""), c.code) << c.what;
    // The progress dialog must be closed on the failure paths too, whichever stage was reached.
    EXPECT_EQ(rig.ui.events.back(), "close") << c.what;
  }
}

TEST(Connection, AnUnopenableLineIsADeviceFailureForEveryModel) {
  // Model numbers start at 1, so the loop includes MODEL_COUNT.
  for (int model = 1; model <= MODEL_COUNT; ++model) {
    ScriptedRig rig;
    rig.peer.lineAvailable = false;
    auto device = makeLineDevice(model, *rig.line, 0, {});
    EXPECT_FALSE(rig.driver->writeByte(0, 'A'));
    EXPECT_EQ(device->connect(""), CONNECT_DEVICE_FAILED) << model;
  }
}

TEST(Connection, CancelReturnsFiveWithoutAMessageAndRetryStartsOver) {
  {
    ScriptedRig rig;
    rig.hayesAndService();
    rig.ui.cancelAtPoll = 3;
    // Retries are on offer, so a cancellation wrongly treated as a failure would show up as a
    // question and further attempts.
    rig.ui.retries = 5;
    LineControl control(*rig.line, defaultSettings());
    control.createLineDevice(4);
    EXPECT_FALSE(control.establishConnection());
    EXPECT_EQ(std::count(rig.ui.events.begin(), rig.ui.events.end(), "retry? 5"), 0);
    EXPECT_EQ(rig.ui.events.back(), "close");
  }
  {
    ScriptedRig rig;  // a modem that never answers: retried once, then Annuler
    // One retry makes two attempts: the question comes after each, and the second answer ends it.
    // Hence two "retry? 3" events and two resets below.
    rig.ui.retries = 1;
    rig.keys.keys = {'a', 'b'};
    LineControl control(*rig.line, defaultSettings());
    control.createLineDevice(4);
    EXPECT_FALSE(control.establishConnection());
    EXPECT_EQ(std::count(rig.ui.events.begin(), rig.ui.events.end(), "retry? 3"), 2);
    std::size_t resets = 0;
    for (std::size_t at = 0; (at = rig.peer.written.find("\rATZ\r", at)) != std::string::npos; ++at)
      ++resets;
    EXPECT_EQ(resets, 2u);
    EXPECT_TRUE(rig.keys.keys.empty());  // typed-ahead keys are dropped after a failure
  }
}

TEST(Connection, EveryFailureCodeLeadsToItsRetryQuestion) {
  struct Case {
    int model;
    std::function<void(ScriptedRig&)> farEnd;
    int code;
  };
  const std::vector<Case> cases = {
      {1, [](ScriptedRig& r) { r.ui.instructionsOk = false; }, 1},
      {1, [](ScriptedRig&) {}, 2},  // the Minitel dialled, nothing answers the sign-on
      {4, [](ScriptedRig&) {}, 3},
  };
  for (const Case& c : cases) {
    ScriptedRig rig;
    c.farEnd(rig);
    LineControl control(*rig.line, defaultSettings());
    control.createLineDevice(c.model);
    EXPECT_FALSE(control.establishConnection());
    // The question is the last event, after the dialog has closed, and carries the code of the
    // stage that failed.
    EXPECT_EQ(rig.ui.events.back(), "retry? " + std::to_string(c.code));
  }
}

TEST(MinitelLine, SendsTheProtocolCommandsAroundTheSignOn) {
  ScriptedRig rig;
  rig.service();
  // No model is chosen here: the default settings already select the Minitel.
  LineControl control(*rig.line, defaultSettings());
  ASSERT_TRUE(control.establishConnection());
  EXPECT_EQ(rig.peer.written,
            "\x1b;`YQ\x1b;`XRTICKERVUE\x13HK4QZ9TR2\x13" "A\x1b;aXR");
  EXPECT_NE(std::find(rig.ui.events.begin(), rig.ui.events.end(), "instructions"),
            rig.ui.events.end());
  // Cleared so that the next comparison sees the hang-up's bytes alone.
  rig.peer.written.clear();
  control.hangUpLine();
  EXPECT_EQ(rig.peer.written, "\x13I\x13I");
}

TEST(MinitelLine, OnlyNonDigitsOfTheDialStringWait) {
  ScriptedRig rig;
  LineDevice minitel(*rig.line);
  const std::uint64_t before = rig.time.elapsedMs();
  minitel.dial("0,36,15");
  // Two commas at 1500 ms each make 3000 ms. The digits take no time and send nothing.
  EXPECT_EQ(rig.time.elapsedMs() - before, 3000u);
  EXPECT_TRUE(rig.peer.written.empty());
}

// Pulses on the card's line register, digit by digit: each an opening of the loop.
std::vector<int> pulseTrains(const std::vector<std::pair<std::uint64_t, bool>>& hook,
                             std::vector<std::uint64_t>* gaps = nullptr) {
  std::vector<int> digits;
  std::uint64_t lastClose = 0;
  for (const auto& [ms, closed] : hook) {
    if (closed) {
      lastClose = ms;
      continue;
    }
    // Pulses of one digit are 33 ms apart and digits at least 933 ms, so 500 ms separates the two
    // cases. The first opening starts a digit whatever the time.
    if (digits.empty() || ms - lastClose > 500) {
      // No gap is stored before the first digit, so gaps[0] lies between the first and the second.
      if (gaps && !digits.empty()) gaps->push_back(ms - lastClose);
      digits.push_back(0);
    }
    ++digits.back();
  }
  return digits;
}

TEST(KortexCard, ProgramsTheCardAndDialsByPulses) {
  ScriptedRig rig;
  rig.driver->setCurrentPort(0);
  KortexCardLine card(*rig.line);
  rig.hardware->setModemCardFitted(0, true);
  ASSERT_TRUE(card.openLine());
  EXPECT_EQ(rig.hardware->cardRegister(0, 3), 0x8A);  // base - 13
  EXPECT_EQ(rig.hardware->cardRegister(0, 0), 0x37);  // base - 16
  EXPECT_EQ(rig.scripted().format_, (LineFormat{75, 7, 1, Parity::EVEN}));
  card.seizeLine();
  // Seizing the line closes the loop once. That entry is hook[0], so hook[1] is the first pulse's
  // opening and hook[2] its closing.
  ASSERT_EQ(rig.peer.hook.size(), 1u);
  EXPECT_TRUE(rig.peer.hook[0].second);
  card.dial(dialString("0P", card.pauseCharacter, card.toneWaitCharacter));
  std::vector<std::uint64_t> gaps;
  // The digit 0 is dialled as ten pulses; the others as many as their value.
  EXPECT_EQ(pulseTrains(rig.peer.hook, &gaps), (std::vector<int>{10, 3, 6, 1, 5}));
  // The gap runs from the last closing to the next opening: the 33 ms that end the pulse, 900 ms
  // between digits and 1500 ms for the comma, 2433 ms in all.
  EXPECT_EQ(gaps[0], 33u + 900u + 1500u);  // the pause of the P
  EXPECT_EQ(gaps[1], 33u + 900u);
  // 66 ms open, 33 ms closed
  EXPECT_EQ(rig.peer.hook[2].first - rig.peer.hook[1].first, 66u);
  EXPECT_EQ(rig.peer.hook[3].first - rig.peer.hook[2].first, 33u);

  rig.peer.status.carrier = true;
  EXPECT_TRUE(card.waitCarrier());
  EXPECT_EQ(rig.hardware->cardRegister(0, 0), 0x27);  // bit 4 cleared
  card.hangUp();
  EXPECT_EQ(rig.hardware->cardRegister(0, 1), 0x00);
  EXPECT_FALSE(rig.peer.hook.back().second);
}

TEST(CarrierWait, ADropRestartsTheCount) {
  ScriptedRig rig;
  HayesModemLine modem(*rig.line);
  rig.driver->openPort(0, 1, 1, 7, 1);
  const std::uint64_t t0 = rig.time.elapsedMs();
  rig.peer.status.carrier = true;
  rig.peer.at(t0 + 1000, [&] { rig.peer.status.carrier = false; });
  rig.peer.at(t0 + 1010, [&] { rig.peer.status.carrier = true; });
  ASSERT_TRUE(modem.waitCarrier());
  // Carrier must hold for 1.5 s without a break. Counted from its return at 1010 ms, the wait ends
  // near 2510 ms; a count that survived the drop would end near 1500 ms. The 1490 allows for one
  // reading of 10 ms.
  EXPECT_GE(rig.time.elapsedMs() - t0, 1010u + 1490u);

  ScriptedRig never;
  HayesModemLine silent(*never.line);
  never.driver->openPort(0, 1, 1, 7, 1);
  const std::uint64_t t1 = never.time.elapsedMs();
  EXPECT_FALSE(silent.waitCarrier());
  EXPECT_EQ(never.time.elapsedMs() - t1, 30000u);  // 3000 readings 10 ms apart
}

TEST(KortexCard, WaitsForTheServiceAcrossMidnightAndStopsOnAKey) {
  // Midnight comes 100 ticks after the start, well inside the wait of 500 ticks.
  ScriptedRig rig(TICKS_PER_DAY - 100);
  KortexCardLine card(*rig.line);
  const std::uint64_t t0 = rig.time.elapsedMs();
  EXPECT_FALSE(card.waitService());
  EXPECT_NEAR((rig.time.elapsedMs() - t0 - 210) * TICKS_PER_SECOND / 1000.0, 500.0, 2.0);

  ScriptedRig keyed;
  KortexCardLine card2(*keyed.line);
  keyed.keys.keys = {'x'};
  EXPECT_FALSE(card2.waitService());
  EXPECT_EQ(keyed.keys.keys.size(), 1u);  // the key is left for the caller
}

TEST(Models, ConstructorsSetTheirSpeedPortsAndCommands) {
  struct Case {
    int model;
    std::uint8_t speed;
    std::uint16_t com3Base;
    std::uint8_t com3Irq;
    const char* second;
    char pause, toneWait;
  };
  const Case cases[] = {
      {1, 1, 0x3E8, PORT_IRQ3, "", ',', 'W'},
      {2, 0, 0x370, PORT_IRQ3, "", ',', 'W'},
      {3, 0, 0x370, PORT_IRQ3, "ATZ\r", ' ', ','},
      {4, 1, 0x3E8, PORT_IRQ3, "ATB2\r", ',', 'W'},
      {5, 1, 0x3E8, PORT_IRQ4, "ATB1\r", ',', 'W'},
      {6, 0, 0x3E8, PORT_IRQ4, "ATB1\r", ',', 'W'},
      {7, 4, 0x3E8, PORT_IRQ4, "ATB1\\N1N0S37=1\r", ',', 'W'},
      {8, 0, 0x3E8, PORT_IRQ4, "ATZ\r", ',', 'W'},
      {9, 1, 0x3E8, PORT_IRQ4, "ATL2\r", ',', 'W'},
      {10, 1, 0x3E8, PORT_IRQ3, "AT??\r", ',', 'W'},
  };
  for (const Case& c : cases) {
    // Choosing a model rewrites the driver's port bases and interrupts, so each case gets a fresh
    // rig; otherwise one model's values could pass for the next one's.
    ScriptedRig rig;
    LineControl control(*rig.line, defaultSettings());
    control.createLineDevice(c.model);
    LineDevice* d = control.device();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->speedIndex, c.speed) << c.model;
    EXPECT_EQ(rig.driver->portBase[2], c.com3Base) << c.model;
    EXPECT_EQ(rig.driver->portIrq[2], c.com3Irq) << c.model;
    // the generic model puts the chosen port (COM1 here) on the settings' IRQ 3
    EXPECT_EQ(rig.driver->portIrq[0], c.model == 10 ? PORT_IRQ3 : PORT_IRQ4) << c.model;
    EXPECT_EQ(text(d->secondInitCommand), c.second) << c.model;
    EXPECT_EQ(d->pauseCharacter, c.pause) << c.model;
    EXPECT_EQ(d->toneWaitCharacter, c.toneWait) << c.model;
    EXPECT_EQ(control.modelName(), modelNames()[c.model - 1]);
  }
  EXPECT_EQ(modelNames()[0], "Minitel avec câble"_cp);
}

TEST(Models, TheGenericHayesTakesTheDialogsChoices) {
  ScriptedRig rig;
  BuiltInSettings settings;
  // The port is an index from 0, so 1 is COM2. The settings are declared before the control, which
  // keeps a reference to them.
  settings.serialPort = 1;
  LineControl control(*rig.line, settings);
  control.createLineDevice(MODEL_GENERIC_HAYES, [](HayesConfiguration& c) {
    // Blanks are taken out of the command and a carriage return is added: "A T X 1" is sent as
    // ATX1.
    c = {4, PORT_IRQ4, "A T X 1"};
    return true;
  });
  EXPECT_EQ(control.device()->speedIndex, 4);
  EXPECT_EQ(rig.driver->portIrq[1], PORT_IRQ4);
  EXPECT_EQ(rig.hardware->uartIrq(1), 4);  // the board follows
  EXPECT_EQ(text(control.device()->secondInitCommand), "ATX1\r");

  control.createLineDevice(MODEL_GENERIC_HAYES, [](HayesConfiguration& c) {
    // A command of blanks only would leave nothing to send, so ATZ takes its place.
    c.command = "   ";
    return true;
  });
  EXPECT_EQ(text(control.device()->secondInitCommand), "ATZ\r");
  control.createLineDevice(MODEL_GENERIC_HAYES, [](HayesConfiguration& c) {
    c = {0, PORT_IRQ4, "ATX9"};
    return false;  // Annuler: the settings stay
  });
  // These are the settings' own values: neither the refused 0 and ATX9 nor the speed 4 accepted in
  // the first call remains.
  EXPECT_EQ(control.device()->speedIndex, 1);
  EXPECT_EQ(text(control.device()->secondInitCommand), "AT??\r");
}

}  // namespace
}  // namespace tv
