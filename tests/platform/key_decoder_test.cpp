#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv {
namespace {

// Decodes bytes fed in the given pieces; "expire" after the last piece when asked, as the
// terminal backend does once the Esc delay has passed.
std::vector<InputEvent> decode(const std::vector<std::string>& pieces, bool expire) {
  KeyDecoder decoder;
  std::vector<InputEvent> events;
  for (const std::string& piece : pieces) {
    decoder.feed(piece);
    while (auto event = decoder.next()) events.push_back(*event);
  }
  if (expire) {
    decoder.expire();
    while (auto event = decoder.next()) events.push_back(*event);
  }
  return events;
}

std::vector<int> keysOf(const std::vector<InputEvent>& events) {
  std::vector<int> keys;
  for (const InputEvent& e : events) keys.push_back(e.isMouse ? -1 : e.key);
  return keys;
}

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyDecoder, CompleteSequencesGiveThePcKeyCodes) {
  const std::vector<KeyCase> cases = {
      {"plain text", "aZ9 ", {'a', 'Z', '9', ' '}},
      {"Enter Tab Backspace", "\r\t\x7f\x08", {13, 9, 8, 8}},
      {"Ctrl letters", "\x01\x11\x1a", {1, 17, 26}},
      {"Ctrl-Space has no code", std::string("\0x", 2), {'x'}},
      {"arrows CSI", "\x1b[A\x1b[B\x1b[D\x1b[C", {200, 208, 203, 205}},
      {"arrows SS3 (application mode)", "\x1bOA\x1bOB\x1bOD\x1bOC", {200, 208, 203, 205}},
      {"Home End CSI H F", "\x1b[H\x1b[F", {199, 207}},
      {"Home End SS3", "\x1bOH\x1bOF", {199, 207}},
      {"Home End vt220", "\x1b[1~\x1b[4~", {199, 207}},
      {"Home End rxvt", "\x1b[7~\x1b[8~", {199, 207}},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {210, 211, 201, 209}},
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {187, 188, 189, 190}},
      {"F1-F4 CSI 11~..14~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {187, 188, 189, 190}},
      {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {191, 192, 193, 194, 195, 196}},
      {"F11 F12", "\x1b[23~\x1b[24~", {133, 134}},
      {"Linux console F1 F5", "\x1b[[A\x1b[[E", {187, 191}},
      {"Shift-Tab", "\x1b[Z", {143}},
      {"Shift-F1 xterm", "\x1b[1;2P", {0x80 | 0x54}},
      {"Shift-F5 xterm", "\x1b[15;2~", {0x80 | 0x58}},
      {"Ctrl-F10", "\x1b[21;5~", {0x80 | 0x67}},
      {"Alt-F2", "\x1b[1;3Q", {0x80 | 0x69}},
      {"Shift-F1 old xterm SS3", "\x1bO2P", {0x80 | 0x54}},
      {"modified arrows", "\x1b[1;2A\x1b[1;5D\x1b[1;5C", {200, 0x80 | 0x73, 0x80 | 0x74}},
      {"Ctrl-PgUp Ctrl-Home", "\x1b[5;5~\x1b[1;5H", {0x80 | 0x84, 0x80 | 0x77}},
      {"Alt letters and digits", "\x1bx\x1b" "A\x1b" "1", {0x80 | 0x2D, 0x80 | 0x1E, 0x80 | 0x78}},
      {"keypad Enter", "\x1bOM", {13}},
      {"UTF-8 accents to code page 437", "\xc3\xa9\xc3\xa8\xc3\xa0\xc3\xa7\xc3\xb9", {0x82, 0x8A, 0x85, 0x87, 0x97}},
      {"UTF-8 without a code page 437 form is dropped", "a\xe2\x82\xac" "b", {'a', 'b'}},
      {"code page 437 glyphs below 32 are not Ctrl keys", "\xe2\x98\xba" "c", {'c'}},
      {"invalid UTF-8 bytes are dropped", "\xff\x80" "d", {'d'}},
      {"unknown sequences are swallowed whole", "\x1b[200~x\x1b[?1;2cy\x1b[I", {'x', 'y'}},
      {"Esc Esc is two Esc keys", "\x1b\x1b[A", {27, 200}},
      {"Esc then a control byte", "\x1b\r", {27, 13}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(keysOf(decode({c.bytes}, false)), c.keys) << c.name;
  }
}

TEST(KeyDecoder, KeysFromSequencesAreToldFromTypedCharacters) {
  const auto events = decode({"\x1b[24~\xc3\xa5\x1bx\x1b"}, true);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].key, 134);
  EXPECT_TRUE(events[0].fromSequence) << "F12";
  EXPECT_EQ(events[1].key, 134);
  EXPECT_FALSE(events[1].fromSequence) << "typed å, the same code";
  EXPECT_TRUE(events[2].fromSequence) << "Alt-X";
  EXPECT_FALSE(events[3].fromSequence) << "Esc alone is a typed key";
}

TEST(KeyDecoder, EscAloneWaitsForTheDelayThenIsEsc) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_FALSE(decoder.next()) << "an Esc may start a sequence: held back";
  EXPECT_TRUE(decoder.holding());
  decoder.expire();
  auto event = decoder.next();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->key, 27);
  EXPECT_FALSE(decoder.holding());
}

TEST(KeyDecoder, HalfSequencesGivenUpOnAreTakenLiterally) {
  struct HalfCase {
    const char* name;
    std::string bytes;
    std::vector<int> beforeDelay;
    std::vector<int> afterDelay;
  };
  const std::vector<HalfCase> cases = {
      {"Esc [ is Esc and [", "\x1b[", {}, {27, '['}},
      {"Esc O is Alt-O", "\x1bO", {}, {0x80 | 0x18}},
      {"Esc [ 1 ; is Esc and the characters", "\x1b[1;", {}, {27, '[', '1', ';'}},
      {"half a UTF-8 letter is dropped", "x\xc3", {'x'}, {'x'}},
  };
  for (const HalfCase& c : cases) {
    EXPECT_EQ(keysOf(decode({c.bytes}, false)), c.beforeDelay) << c.name;
    EXPECT_EQ(keysOf(decode({c.bytes}, true)), c.afterDelay) << c.name;
  }
}

TEST(KeyDecoder, SequencesSplitAcrossReadsAreJoined) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<int>>> cases = {
      {{"\x1b", "[", "A"}, {200}},
      {{"\x1b[1", "5~"}, {191}},
      {{"\x1bO", "P"}, {187}},
      {{"\x1b[", "Z"}, {143}},
      {{"\xc3", "\xa9"}, {0x82}},
      {{"\xe2\x95", "\x94"}, {0xC9}},  // U+2554, the double frame's corner
      {{"a\x1b[<0;5", ";3M", "b"}, {'a', -1, 'b'}},
  };
  for (const auto& [pieces, keys] : cases) {
    EXPECT_EQ(keysOf(decode(pieces, false)), keys) << pieces[0];
  }
}

TEST(KeyDecoder, MouseReportsInSgrAndX10Form) {
  struct MouseCase {
    const char* name;
    std::string bytes;
    MouseReport report;
  };
  const std::vector<MouseCase> cases = {
      {"SGR left press", "\x1b[<0;10;5M", {MouseAction::PRESS, 0, 10, 5}},
      {"SGR left release", "\x1b[<0;10;5m", {MouseAction::RELEASE, 0, 10, 5}},
      {"SGR right press", "\x1b[<2;80;25M", {MouseAction::PRESS, 2, 80, 25}},
      {"SGR drag with left held", "\x1b[<32;11;5M", {MouseAction::MOTION, 0, 11, 5}},
      {"SGR motion no button", "\x1b[<35;1;1M", {MouseAction::MOTION, -1, 1, 1}},
      {"SGR wheel", "\x1b[<64;3;3M", {MouseAction::WHEEL, 0, 3, 3}},
      {"SGR with shift held", "\x1b[<4;2;2M", {MouseAction::PRESS, 0, 2, 2}},
      {"SGR beyond column 223", "\x1b[<0;300;2M", {MouseAction::PRESS, 0, 300, 2}},
      {"X10 left press", "\x1b[M !!", {MouseAction::PRESS, 0, 1, 1}},
      {"X10 release", "\x1b[M#*%", {MouseAction::RELEASE, -1, 10, 5}},
  };
  for (const MouseCase& c : cases) {
    auto events = decode({c.bytes}, false);
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_TRUE(events[0].isMouse) << c.name;
    EXPECT_EQ(events[0].mouse, c.report) << c.name;
  }
  EXPECT_TRUE(decode({"\x1b[<0;0;5M\x1b[<;;M"}, false).empty()) << "reports without a position";
}

TEST(MouseTracker, PositionInVirtualPixelsAndPressCountsSinceLastQuery) {
  MouseTracker mouse;
  mouse.apply({MouseAction::PRESS, 0, 11, 6});
  EXPECT_EQ(mouse.x(), 80);
  EXPECT_EQ(mouse.y(), 40);
  EXPECT_EQ(mouse.buttons(), 1);
  mouse.apply({MouseAction::RELEASE, 0, 11, 6});
  mouse.apply({MouseAction::MOTION, -1, 30, 2});
  mouse.apply({MouseAction::PRESS, 0, 30, 2});
  mouse.apply({MouseAction::RELEASE, 0, 30, 2});
  EXPECT_EQ(mouse.buttons(), 0);

  auto left = mouse.takePresses(0);
  EXPECT_EQ(left.count, 2);
  EXPECT_EQ(left.x, 29 * 8) << "position of the last press";
  EXPECT_EQ(left.y, 8);
  EXPECT_EQ(mouse.takePresses(0).count, 0) << "counts restart after a query";

  mouse.apply({MouseAction::PRESS, 2, 1, 1});
  EXPECT_EQ(mouse.buttons(), 2);
  mouse.apply({MouseAction::PRESS, 1, 1, 1});  // middle: unknown to the driver
  EXPECT_EQ(mouse.takePresses(1).count, 1);
  EXPECT_EQ(mouse.takePresses(0).count, 0);
  mouse.apply({MouseAction::RELEASE, -1, 1, 1});  // X10 release clears every button
  EXPECT_EQ(mouse.buttons(), 0);
}

}  // namespace
}  // namespace tv
