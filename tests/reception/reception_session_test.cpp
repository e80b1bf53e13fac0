// The reception session's pacing and ending against a scripted far end on a virtual clock:
// the far end answers each function key with a page, at the ticks the test says.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "reception/reception_session.h"

namespace tv {
namespace {

std::string at(int row, int column) {
  return {'\x1F', static_cast<char>(0x40 + row), static_cast<char>(0x40 + column)};
}
std::string rep(int count) { return {'\x12', static_cast<char>(0x40 + count)}; }
// Builds a pattern 1 row: the name field fills 18 columns and each number field nine. Names must
// be plain text of at most 17 characters, because the repeat count is taken from their byte
// length.
std::string stockRow(int row, const std::string& name, const std::string& latest, const std::string& reference) {
  auto number = [&](const std::string& n) { return "|." + rep(static_cast<int>(8 - n.size())) + n; };
  return at(row, 1) + name + " " + rep(static_cast<int>(17 - name.size())) + number(latest) + number(reference) + "|";
}
const std::string CURSOR = "\x11";
const std::string SERVICE_ENDED = "\x13\x59";

// Lays the keys out as the session reads them: a count at bytes 22 and 23, low byte first, and the
// keys from byte 24 on. "ABC" gives 3, 0, then the three letters. The keys are not checked against
// the size of the block.
CommandBlock command(const std::string& keys) {
  CommandBlock block{};
  block[22] = static_cast<std::uint8_t>(keys.size() & 0xFF);
  block[23] = static_cast<std::uint8_t>(keys.size() >> 8);
  for (std::size_t i = 0; i < keys.size(); ++i) block[24 + i] = static_cast<std::uint8_t>(keys[i]);
  return block;
}

// Serves both directions: for a sent key the tick is when it went out, for an incoming byte it is
// when it falls due. Both count from the start of the test.
struct Written {
  char key;
  std::uint32_t tick;
};

// Bytes come in at a rate from the tick they are queued at; writes are recorded with their tick.
class ScriptedLine final : public ReceptionLine {
 public:
  explicit ScriptedLine(VirtualClock& clock) : clock_(clock) {}

  // bytes arrive from `delay` ticks on, `perTick` a tick (0: all at once).
  void send(const std::string& bytes, std::uint32_t delay = 0, int perTick = 0) {
    // Delays count from the moment of the call, so a send made inside onWrite is timed from the
    // key that triggered it. Bytes leave in the order they were queued, so a later send with a
    // shorter delay still waits behind the earlier one.
    const std::uint32_t start = elapsed() + delay;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      incoming_.push_back({bytes[i], start + (perTick ? static_cast<std::uint32_t>(i / perTick) : 0)});
  }

  bool establishConnection() override {
    ++connections;
    // The queue is emptied before onConnect runs, so bytes left from an earlier connection are
    // dropped and the page queued by the callback survives. The counter is already raised, so the
    // callback can tell the first connection from the second.
    incoming_.clear();
    if (onConnect) onConnect();
    return connects;
  }
  void hangUpLine() override { ++hangUps; }
  bool readByte(std::uint8_t& byte) override {
    if (incoming_.empty() || incoming_.front().tick > elapsed()) return false;
    byte = static_cast<std::uint8_t>(incoming_.front().key);
    incoming_.pop_front();
    return true;
  }
  bool writeByte(std::uint8_t byte) override {
    // A refused write is neither recorded nor answered, so the far end behaves as if the key had
    // not been sent.
    if (failWrites > 0) {
      --failWrites;
      return false;
    }
    written.push_back({static_cast<char>(byte), elapsed()});
    if (onWrite) onWrite(static_cast<char>(byte));
    return true;
  }

  // Ticks since the test began, across midnight.
  std::uint32_t elapsed() const { return ticksSince(origin, clock_.ticksSinceMidnight()); }
  // Function keys appear as their two bytes, 13h and a letter.
  std::string keys() const {
    std::string out;
    for (const Written& w : written) out.push_back(w.key);
    return out;
  }

  std::uint32_t origin = 0;
  bool connects = true;
  int connections = 0;
  int hangUps = 0;
  int failWrites = 0;
  std::vector<Written> written;
  std::function<void()> onConnect;
  std::function<void(char)> onWrite;

 private:
  VirtualClock& clock_;
  std::deque<Written> incoming_;
};

class CountingUi final : public ReceptionUi {
 public:
  void open() override { ++opened; }
  void datesFound(Cp437View page, Cp437View trading) override {
    pageDate = asBytes(page);
    tradingDate = asBytes(trading);
  }
  void idle(const std::vector<ReceivedLine>& lines) override {
    ++passes;
    // The cancel condition is judged on the lines shown in an idle pass and then stays set, so
    // later calls of cancelled() keep answering true.
    if (cancelWhen && cancelWhen(lines)) cancelNow = true;
  }
  bool cancelled() override { return cancelNow; }
  bool offerRestart() override {
    ++restartsOffered;
    // restarts is the number of offers to accept: with 0 the first is declined, with 1 the first
    // is accepted and the second declined.
    return restartsOffered <= restarts;
  }
  void close(const std::vector<ReceivedLine>& lines, bool restarting) override {
    closedWith.push_back(lines.size());
    (void)restarting;
  }

  int opened = 0, passes = 0, restartsOffered = 0, restarts = 0;
  bool cancelNow = false;
  std::function<bool(const std::vector<ReceivedLine>&)> cancelWhen;
  std::string pageDate, tradingDate;
  std::vector<std::size_t> closedWith;
};

struct Fixture {
  // The clock is declared before the line because the line keeps a reference to it. Setting the
  // origin to the start tick makes elapsed() begin at 0 whatever the time of day.
  explicit Fixture(std::uint32_t startTick = 1000) : clock({2026, 12, 22}, startTick), line(clock) {
    line.origin = startTick;
  }
  bool run(const std::string& keys) { return ReceptionSession(line, clock, ui).runAutomaticReception(command(keys), outcome); }
  VirtualClock clock;
  ScriptedLine line;
  CountingUi ui;
  ReceptionOutcome outcome;
};

// Three different events can release the first keys. In the silence case 100 bytes at 10 a tick
// end at tick 9, so the keys go out at 170 or 171. In the long page byte 1501 falls due at tick
// 1500 / 10 = 150, and the window leaves one tick on each side.
TEST(ReceptionPacing, TheFirstKeysWaitForTheFirstPage) {
  struct Case {
    const char* why;
    std::string page;
    int perTick;
    std::uint32_t earliest, latest;  // when the burst goes out
  } cases[] = {
      {"the cursor: right after the 20 ticks since the connection", "PAGE" + CURSOR, 0, 21, 22},
      {"silence: 160 ticks after the last byte", std::string(100, 'x'), 10, 9 + 161, 9 + 162},
      {"a long page: once more than 1500 bytes came", std::string(3000, 'x'), 10, 149, 151},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Fixture f;
    f.line.onConnect = [&] { f.line.send(c.page, 0, c.perTick); };
    ASSERT_TRUE(f.run("ABC"));
    ASSERT_EQ(f.line.keys(), "ABC");  // no function key: one burst
    for (const Written& w : f.line.written) {
      EXPECT_GE(w.tick, c.earliest);
      EXPECT_LE(w.tick, c.latest);
    }
    EXPECT_FALSE(f.outcome.cancelled);
    EXPECT_EQ(f.line.hangUps, 1);
  }
}

TEST(ReceptionPacing, SuitePausesUntilThePageIsCompleteConnexionFinDoesNot) {
  Fixture f;
  f.line.onConnect = [&] { f.line.send("HELLO" + CURSOR); };
  // The next page comes 50 ticks after Suite, its cursor 10 ticks later.
  f.line.onWrite = [&](char key) {
    // H is the second byte of Suite, so the delays run from the complete key. The session must
    // hold back "2" until the cursor at 60, although the page text already starts at 50.
    if (key == 'H') {
      f.line.send("PAGE 2", 50);
      f.line.send(CURSOR, 60);
    }
  };
  ASSERT_TRUE(f.run("1\x13H" "2\x13I" "3"));
  ASSERT_EQ(f.line.keys(), "1\x13H2\x13I3");
  const auto& w = f.line.written;
  EXPECT_EQ(w[0].tick, w[2].tick);      // typed key and Suite together
  EXPECT_GE(w[3].tick, w[2].tick + 60);  // waited for the cursor
  EXPECT_LE(w[3].tick, w[2].tick + 61);
  EXPECT_EQ(w[3].tick, w[5].tick);  // Connexion/Fin goes on to the next key at once
  EXPECT_EQ(w[5].tick, w[6].tick);
}

TEST(ReceptionPacing, AFailedWriteLeavesTheKeyForTheNextStep) {
  Fixture f;
  f.line.onConnect = [&] { f.line.send(CURSOR); };
  // Three refusals in a row hit the first key; it must be tried again without being lost, doubled
  // or overtaken by the next one.
  f.line.failWrites = 3;
  ASSERT_TRUE(f.run("AB\x13I"));
  EXPECT_EQ(f.line.keys(), "AB\x13I");
}

TEST(ReceptionEnd, EndsWithTheLastKeyOrTheServiceEnd) {
  {
    SCOPED_TRACE("the last key sent: no waiting for more bytes");
    Fixture f;
    f.line.onConnect = [&] { f.line.send(CURSOR); };
    // The quote would come 100 ticks after the key. The run has to be over before tick 30, so an
    // empty list shows that nobody waited for it.
    f.line.onWrite = [&](char) { f.line.send(stockRow(3, "ACCOR", "512,00", "505,00"), 100); };
    ASSERT_TRUE(f.run("\x13I"));
    EXPECT_TRUE(f.outcome.lines.empty());
    EXPECT_LT(f.line.elapsed(), 30u);
  }
  {
    SCOPED_TRACE("the service ends before the command");
    Fixture f;
    f.line.onConnect = [&] {
      // Moving to row 20 completes the quote in row 3 before the end bytes arrive, so that line is
      // kept although no key was ever sent.
      f.line.send(at(1, 1) + "COURS DU 3/2/93" + stockRow(3, "ACCOR", "512,00", "505,00") + at(20, 1) + SERVICE_ENDED);
    };
    ASSERT_TRUE(f.run("\x13H\x13H\x13I"));
    EXPECT_TRUE(f.line.written.empty());
    ASSERT_EQ(f.outcome.lines.size(), 1u);
    EXPECT_EQ(asBytes(f.outcome.pageDateText), "03/02/93");
    EXPECT_EQ(asBytes(f.outcome.tradingDateText), "02/02/93");
    EXPECT_EQ(f.ui.pageDate, "03/02/93");
    EXPECT_EQ(f.ui.tradingDate, "02/02/93");
  }
  {
    SCOPED_TRACE("no connection: not started, nothing shown");
    Fixture f;
    f.line.connects = false;
    EXPECT_FALSE(f.run("\x13I"));
    EXPECT_EQ(f.ui.opened, 0);
  }
}

TEST(ReceptionEnd, CancelKeepsWhatCame) {
  Fixture f;
  f.line.onConnect = [&] {
    // The move to row 5 completes the second quote, and the cursor lets the first Suite go out.
    f.line.send(stockRow(3, "ACCOR", "512,00", "505,00") + stockRow(4, "BIC", "10,00", "9,00") + at(5, 1) + CURSOR);
  };
  f.line.onWrite = [&](char key) {
    if (key == 'H') f.line.send(stockRow(3, "LAFARGE", "300,00", "290,00") + at(4, 1), 5);  // no cursor: stalls
  };
  // The third line can only come from the page after the first Suite. As that page has no cursor,
  // the session is still waiting before its second Suite when the cancel arrives, and just one
  // Suite is on record.
  f.ui.cancelWhen = [](const std::vector<ReceivedLine>& lines) { return lines.size() == 3; };
  ASSERT_TRUE(f.run("\x13H\x13H\x13I"));
  EXPECT_TRUE(f.outcome.cancelled);
  ASSERT_EQ(f.outcome.lines.size(), 3u);
  EXPECT_EQ(asBytes(f.outcome.lines[2].name()).substr(0, 7), "LAFARGE");
  EXPECT_EQ(f.line.hangUps, 1);
  EXPECT_EQ(f.line.keys(), "\x13H");
}

TEST(ReceptionTimeOut, SilenceAfterAKeyOffersARestartWithAnEmptyBuffer) {
  Fixture f;
  f.ui.restarts = 1;
  // First connection: one quote, then nothing after Suite. Second: the service answers.
  f.line.onConnect = [&] {
    if (f.line.connections == 1)
      f.line.send(stockRow(3, "ACCOR", "512,00", "505,00") + at(4, 1) + CURSOR);
    else
      f.line.send(stockRow(3, "BIC", "10,00", "9,00") + at(4, 1) + CURSOR);
  };
  f.line.onWrite = [&](char key) {
    if (key == 'H' && f.line.connections == 2) f.line.send("PAGE" + CURSOR, 10);
  };
  ASSERT_TRUE(f.run("\x13H\x13I"));
  EXPECT_EQ(f.ui.restartsOffered, 1);
  EXPECT_EQ(f.line.connections, 2);
  ASSERT_EQ(f.ui.closedWith.size(), 2u);
  // The first connection closes with its ACCOR line, but the restart begins with an empty buffer,
  // so only BIC is left in the outcome.
  EXPECT_EQ(f.ui.closedWith[0], 1u);
  ASSERT_EQ(f.outcome.lines.size(), 1u);
  EXPECT_EQ(asBytes(f.outcome.lines[0].name()).substr(0, 3), "BIC");
  EXPECT_FALSE(f.outcome.timedOut);
  // The first Suite went out after 20 ticks, the time-out came 540 ticks after it.
  ASSERT_GE(f.line.written.size(), 3u);
  // Suite is two bytes, so entries 0 and 1 belong to the first connection and entry 2 is the first
  // byte after the restart.
  const std::uint32_t timeOutAt = f.line.written[2].tick;  // the second connection's Suite
  EXPECT_GT(timeOutAt, f.line.written[0].tick + RECEPTION_TIMEOUT_TICKS);
}

TEST(ReceptionTimeOut, AbandonedKeepsTheLinesAndHangsUpOnce) {
  Fixture f;
  f.line.onConnect = [&] { f.line.send(stockRow(3, "ACCOR", "512,00", "505,00") + at(4, 1) + CURSOR); };
  ASSERT_TRUE(f.run("\x13H\x13I"));
  EXPECT_EQ(f.ui.restartsOffered, 1);
  // Declining the restart counts as a cancel as well as a time-out, and the lines received so far
  // stay in the outcome.
  EXPECT_TRUE(f.outcome.cancelled);
  EXPECT_TRUE(f.outcome.timedOut);
  EXPECT_EQ(f.outcome.lines.size(), 1u);
  EXPECT_EQ(f.line.hangUps, 1);
  // Suite goes out at about tick 21, and the time-out runs from there with up to three ticks of
  // slack.
  EXPECT_GT(f.line.elapsed(), 21 + RECEPTION_TIMEOUT_TICKS);
  EXPECT_LT(f.line.elapsed(), 21 + RECEPTION_TIMEOUT_TICKS + 3);
}

TEST(ReceptionPacing, WaitsAcrossMidnightKeepTheirLength) {
  // Start 100 ticks before midnight: the silence and the time-out count across it.
  Fixture f(TICKS_PER_DAY - 100);
  f.line.onConnect = [&] { f.line.send("x"); };
  ASSERT_TRUE(f.run("\x13H\x13I"));
  // Nothing answers the first Suite, so the second function key is never sent.
  ASSERT_EQ(f.line.keys(), "\x13H");
  EXPECT_GE(f.line.written[0].tick, 161u);
  EXPECT_LE(f.line.written[0].tick, 162u);
  EXPECT_TRUE(f.outcome.timedOut);
  EXPECT_GT(f.line.elapsed(), f.line.written[0].tick + RECEPTION_TIMEOUT_TICKS);
  EXPECT_LT(f.line.elapsed(), f.line.written[0].tick + RECEPTION_TIMEOUT_TICKS + 3);
}

TEST(CommandKeys, TheCountIsBoundedByTheBlock) {
  CommandBlock block = command("AB");
  EXPECT_EQ(commandKeys(block).size(), 2u);
  // A count of 65535 is cut to the 2000 keys that can be read.
  block[22] = 0xFF;
  block[23] = 0xFF;
  EXPECT_EQ(commandKeys(block).size(), 2000u);
}

}  // namespace
}  // namespace tv
