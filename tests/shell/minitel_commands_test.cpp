// Sessions of the stock file's minitel command: the viewer of a command file and the
// replacement of the stock file's command.
#include <gtest/gtest.h>

#include "stockfile/commands/stock_file_commands.h"
#include "tests/shell/session_rig.h"

namespace tv {
namespace {

using test::key;
using test::probe;
using test::Session;

constexpr std::uint8_t SEP = 0x13;

// A command file as the recording writes it: its name, then the key count and the keys.
void writeCommand(Session& s, const std::string& path, const std::string& name,
                  const std::vector<std::uint8_t>& keys) {
  VirtualClock clock;
  Memory memory;
  StockStore store(s.files, clock, memory);
  CommandBlock command{};
  command[0] = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) command[1 + i] = static_cast<std::uint8_t>(name[i]);
  command[22] = static_cast<std::uint8_t>(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) command[24 + i] = keys[i];
  ASSERT_EQ(store.writeCommandFile(command, fromUtf8(path)), OK);
}

TEST(MinitelView, OneLinePerCharacterOrFunctionKeyAndUnknownKeysAsQuestionMarks) {
  Session s;
  writeCommand(s, "C:\\CMD.MTL", "C:CMD.MTL", {'3', '6', '1', '5', SEP, 'A', SEP, 'Z', SEP, 'I'});
  std::vector<std::string> lines;
  std::string file;
  s.play({key('b'), key('v'), key(KEY_ENTER), probe([&] {
            file = s.trimmedRow(5, 42, 73);
            for (int r = 4; r <= 11; ++r) lines.push_back(s.trimmedRow(r, 20, 39));
          }),
          key(KEY_ENTER), key(KEY_CTRL_Q)});
  Application& app = s.start();
  s.runToEnd();
  EXPECT_EQ(file, "Fichier : C:CMD.MTL");
  const std::vector<std::string> expected = {"3", "6", "1", "5", "Envoi", "??", "Connexion/Fin", ""};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(app.windows().size(), 2 + app.menus().openMenus().size());
  EXPECT_FALSE(s.keyboard.ranDry);
}

TEST(MinitelView, ACharacterOutsideThePrintableRangeRepeatsTheLineBefore) {
  std::vector<std::uint8_t> keys = {'A', 0x01, SEP, 'H', 0x7F};
  CommandBlock command{};
  command[22] = static_cast<std::uint8_t>(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) command[24 + i] = keys[i];
  const std::vector<Cp437String> lines = minitelCommandLines(command);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "A");
  EXPECT_EQ(lines[2], "Suite");
  EXPECT_EQ(lines[3], "Suite");
}

struct ReplaceSession {
  ReplaceSession() {
    s.makeStockFile("DEMO.BRS", {textToDay("02/01/95"), textToDay("03/01/95")},
                    {{"ACCOR", {50, 51}}});
    writeCommand(s, "C:\\BOURSE.MTL", "C:BOURSE.MTL", {'B', SEP, 'A'});
  }
  Session s{{"DEMO"}};
};

TEST(MinitelReplace, OuiWritesTheChosenCommandIntoTheStockFile) {
  ReplaceSession r;
  std::string asked;
  r.s.play({key('b'), key('m'), key(KEY_ENTER), probe([&] { asked = r.s.screenText(); }),
            key('o'), key(KEY_CTRL_Q)});
  Application& app = r.s.start();
  r.s.runToEnd();
  EXPECT_NE(asked.find("Remplacer la commande minitel C:COTES.MTL"), std::string::npos) << asked;
  EXPECT_NE(asked.find("par C:BOURSE.MTL"), std::string::npos) << asked;
  EXPECT_EQ(r.s.trimmedRow(7, 54, 79), "Commandes : BOURSE.MTL");
  app.store().commandBlock().fill(0);
  ASSERT_EQ(app.store().reloadCommandBlock(), OK);
  EXPECT_EQ(app.store().commandName(), "C:BOURSE.MTL");
  EXPECT_FALSE(r.s.keyboard.ranDry);
}

TEST(MinitelReplace, NonPutsTheStockFilesOwnCommandBack) {
  ReplaceSession r;
  r.s.play({key('b'), key('m'), key(KEY_ENTER), key('n'), key(KEY_CTRL_Q)});
  Application& app = r.s.start();
  r.s.runToEnd();
  EXPECT_EQ(app.store().commandName(), "C:COTES.MTL");
  EXPECT_EQ(r.s.trimmedRow(7, 54, 79), "Commandes : COTES.MTL");
  ASSERT_EQ(app.store().reloadCommandBlock(), OK);
  EXPECT_EQ(app.store().commandName(), "C:COTES.MTL");
  EXPECT_FALSE(r.s.keyboard.ranDry);
}

}  // namespace
}  // namespace tv
