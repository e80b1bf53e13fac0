// The recording of a minitel command on the test host with the program's dialogs, the line
// being videotex-sim's Minitel and service run in-process: what is recorded and sent, what
// the windows show, the 2000-key limit, and the storing as a .MTL file read back by the viewer.
#include <gtest/gtest.h>

#include <string>

#include "platform/memory.h"
#include "reception/commands/recording_commands.h"
#include "sim/far_end.h"
#include "stockfile/commands/minitel_commands.h"
#include "tests/tui/dialog_rig.h"

namespace tv {
namespace {

using namespace tv::literals;
using test::key;
using test::pause;
using test::text;

// The service already reached through a Minitel and signed on: connecting is the line
// control's business, the recording only sends keys and reads pages.
class SimLine final : public RecordingLine {
 public:
  // Starts the far end with default options and the standard page book. It keeps a reference to
  // the clock, which must outlive the line because every byte sent is stamped with its time.
  explicit SimLine(VirtualClock& clock)
      : clock_(clock), farEnd_(sim::FarEndOptions{}, sim::defaultPageBook("BOURSE PLUS")) {}
  // Counts the attempt before the refusal, so a refused connection still shows in connections.
  // What the far end has said so far is taken and dropped, and inbox_ then begins with the answer
  // to the sign-on. The sign-on goes through send and so stays out of sent.
  bool establishConnection() override {
    ++connections;
    if (refuse) return false;
    farEnd_.toPc();
    // The literal is split before the A because A is a hex digit: written together, the escape
    // would run on and become \x13A.
    send("TICKERVUE\x13H" "K4QZ9TR2\x13" "A");
    return true;
  }
  // Sends Connexion/Fin (13h 49h) past sendString, so sent holds what the recording itself sent
  // and hangUps alone shows the closing.
  void hangUpLine() override {
    ++hangUps;
    send("\x13I");
  }
  void sendString(Cp437View text) override {
    sent += asBytes(text);
    send(asBytes(text));
  }
  // Hands out the bytes in the order they came, one per call. On an empty inbox it returns false
  // and leaves byte as it was.
  bool readByte(std::uint8_t& byte) override {
    if (inbox_.empty()) return false;
    byte = static_cast<std::uint8_t>(inbox_.front());
    inbox_.erase(0, 1);
    return true;
  }

  bool refuse = false;
  int connections = 0;
  int hangUps = 0;
  std::string sent;

 private:
  // Works without waiting: the bytes go in at the current virtual time and the reply is collected
  // before the call returns. The next readByte can therefore already give the first byte of the
  // page.
  void send(const std::string& bytes) {
    for (char c : bytes) farEnd_.fromPc(static_cast<std::uint8_t>(c), clock_.elapsedMs());
    inbox_ += farEnd_.toPc();
  }
  VirtualClock& clock_;
  sim::FarEnd farEnd_;
  std::string inbox_;
};

// The members are built in the order of their declaration, and that order matters: the store needs
// memory, the commands need the context, the store and the line.
struct Recording : test::Rig {
  Recording()
      : store(files, clock, memory),
        line(clock),
        context{engine, errors, selector, items, files, windows, screen, clock},
        commands(context, store, line) {}

  // Takes the keys out of the raw block: bytes 22 and 23 hold the length, low byte first, and the
  // keys start at byte 24. A full recording of 2000 has D0h and 07h there, 208 + 7 * 256.
  std::string keys() const {
    const CommandBlock& b = store.commandBlock();
    return std::string(reinterpret_cast<const char*>(b.data() + 24), static_cast<std::size_t>(b[22] | (b[23] << 8)));
  }
  // Lets the loop read what the line holds (it takes a bounded number of bytes per poll).
  static std::vector<test::Step> drain() { return std::vector<test::Step>(40, pause()); }

  Memory memory;
  StockStore store;
  SimLine line;
  CommandContext context;
  RecordingCommands commands;
};

TEST(Recording, TypedKeysAreSentRecordedListedAndStored) {
  Recording r;
  // The page of the sign-on waits in the line, so the loop must read it before the first check can
  // find the menu.
  std::vector<test::Step> steps = Recording::drain();
  steps.push_back(test::check([&] {
    EXPECT_TRUE(r.shows("F5        : Suite")) << "the legend";
    EXPECT_TRUE(r.shows("Tapez la COMMANDE MINITEL"));
    EXPECT_EQ(r.row(5, 3, 23), "B O U R S E   P L U S") << "the menu in the videotex window";
    EXPECT_EQ(r.row(10, 44, 44), "\u2502") << "the separator";
  }));
  for (auto& s : text("1")) steps.push_back(s);
  steps.push_back(key(KEY_ENTER));
  // The reply to Envoi needs the same time to be read before the page and the key list are
  // compared.
  for (auto& s : Recording::drain()) steps.push_back(s);
  steps.push_back(test::check([&] {
    EXPECT_EQ(r.row(6, 2, 6), "ACCOR");
    EXPECT_EQ(r.row(17, 47, 51), "1    ") << "the key list";
    EXPECT_EQ(r.row(18, 47, 51), "Envoi");
  }));
  steps.push_back(key(KEY_F5));
  steps.push_back(key(KEY_ESC));
  steps.push_back(test::check([&] {
    EXPECT_TRUE(r.shows("Stocker cette commande minitel ?"));
    EXPECT_EQ(r.row(6, 1, 44), std::string(44, ' ')) << "the videotex window is gone";
  }));
  steps.push_back(key('o'));
  for (auto& s : text("COTES")) steps.push_back(s);
  steps.push_back(key(KEY_ENTER));
  r.script(steps);
  r.commands.recordMinitelCommand();
  EXPECT_TRUE(r.scriptDone());

  EXPECT_EQ(r.keys(), "1\x13" "A\x13H\x13I\x13I");
  EXPECT_EQ(r.line.sent, "1\x13" "A\x13H\x13I") << "the closing Connexion/Fin is recorded, not sent";
  EXPECT_EQ(r.line.hangUps, 1);
  EXPECT_EQ(r.store.commandBlock()[21], 5);
  EXPECT_EQ(r.store.commandName(), "C:COTES.MTL"_cp);

  // Reading into a zeroed block and comparing it whole also covers the mark at byte 21 and the
  // length, besides the keys.
  CommandBlock read{};
  ASSERT_EQ(r.store.readCommandFile(read, "C:\\COTES.MTL"_cp), OK);
  EXPECT_EQ(read, r.store.commandBlock());
  std::vector<Cp437String> lines = minitelCommandLines(read);
  EXPECT_EQ(lines, (std::vector<Cp437String>{"1"_cp, "Envoi"_cp, "Suite"_cp, "Connexion/Fin"_cp, "Connexion/Fin"_cp}));
}

// Esc with nothing typed records its own Connexion/Fin and the closing one. Agreeing to store and
// then leaving the name with Esc brings the question back, and only the answer n ends it without a
// file.
TEST(Recording, EscFirstRecordsTwoConnexionFinAndNoNameAsksAgain) {
  Recording r;
  std::vector<test::Step> steps = {key(KEY_ESC), key('o'), key(KEY_ESC),
                                   test::check([&] { EXPECT_TRUE(r.shows("Stocker cette commande minitel ?")); }),
                                   key('n')};
  r.script(steps);
  r.commands.recordMinitelCommand();
  EXPECT_TRUE(r.scriptDone());
  EXPECT_EQ(r.keys(), "\x13I\x13I");
  EXPECT_FALSE(std::filesystem::exists(r.disk.path() + "/COTES.MTL"));
}

// The limit counts bytes, so Esc and the closing pair take two each. 1996 letters + 2 + 2 make
// exactly 2000; 1998 + 2 fill the block before the closing pair; with 1999 the 13h of Esc is byte
// 2000 and its letter has no room.
TEST(Recording, TheTwoThousandKeyLimit) {
  struct Case {
    const char* what;
    int letters;
    bool esc;
    // Tells which window ends the run, the storing question or the error. The question is answered
    // with n, so no case writes a file.
    bool stored;
    int count;
  } cases[] = {
      {"the 2000th key still fits, the 2001st ends it", 2001, false, false, 2000},
      {"Esc leaving 1998 keys: the closing pair fits", 1996, true, true, 2000},
      {"Esc leaving 2000 keys: no room for the closing pair", 1998, true, false, 2000},
      {"Esc as the 2000th and 2001st bytes", 1999, true, false, 2000},
  };
  for (const auto& c : cases) {
    Recording r;
    std::vector<test::Step> steps = text(std::string(static_cast<std::size_t>(c.letters), 'a'));
    if (c.esc) steps.push_back(key(KEY_ESC));
    if (c.stored) {
      steps.push_back(test::check([&] { EXPECT_TRUE(r.shows("Stocker cette commande minitel ?")) << c.what; }));
      steps.push_back(key('n'));
    } else {
      steps.push_back(test::check([&] { EXPECT_TRUE(r.shows("Erreur : Il y a trop de commandes")) << c.what; }));
      steps.push_back(key(KEY_ENTER));
    }
    r.script(steps);
    r.commands.recordMinitelCommand();
    EXPECT_TRUE(r.scriptDone()) << c.what;
    EXPECT_EQ(r.keys().size(), static_cast<std::size_t>(c.count)) << c.what;
    // The line is hung up once on the error path as well as after a normal end.
    EXPECT_EQ(r.line.hangUps, 1) << c.what;
  }
}

TEST(Recording, NoConnectionNoRecording) {
  Recording r;
  r.line.refuse = true;
  // A value of 7 in the length byte would be lost if the command emptied the block before it had a
  // connection.
  r.store.commandBlock()[22] = 7;
  r.commands.recordMinitelCommand();
  EXPECT_EQ(r.line.connections, 1);
  EXPECT_EQ(r.store.commandBlock()[22], 7) << "the keys held are kept";
  EXPECT_EQ(r.store.commandBlock()[21], 5) << "the mark is set before the connection";
  EXPECT_TRUE(r.windows.empty());
}

}  // namespace
}  // namespace tv
