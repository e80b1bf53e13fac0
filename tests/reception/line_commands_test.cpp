// The line's menu commands in whole sessions of the application, headless: the serial port,
// the equipment with the generic Hayes modem's dialog, the dialling prefix, and the dialogs
// of a connection that fails, is tried again, or is cancelled.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host_line.h"
#include "tests/shell/session_rig.h"

namespace tv {
namespace {

using test::key;
using test::probe;
using test::Session;
using test::text;

// COM1 on an in-process cable whose far end hears everything and never answers; the other
// ports have no line.
struct LineSession {
  std::unique_ptr<SerialHardware> board;  // outlives the application
  std::shared_ptr<InProcessPeer> far;
  Session s;

  explicit LineSession(bool lineOnCom1 = true) {
    std::array<std::unique_ptr<HostLine>, COM_PORT_COUNT> lines;
    if (lineOnCom1) {
      auto cable = makeInProcessCable();
      far = cable.peerEnd;
      lines[0] = std::move(cable.programEnd);
    }
    board = std::make_unique<SerialHardware>(std::move(lines));
    board->setPacing(false);
    s.options.serial = board.get();
  }
  std::string heard() {
    std::string got;
    std::uint8_t buffer[256];
    while (std::size_t n = far->receive(buffer, sizeof buffer)) got.append(buffer, buffer + n);
    return got;
  }
  // Menu 10, "Fabriquer une commande minitel... ", from the root menu.
  void openMinitelMenu() { s.play({key('b'), key('f')}); }
};

TEST(LineMenu, SettingsCommandsChangeWhatTheMenusShow) {
  LineSession l;
  std::string portList, modemList, hayes, speeds, after;
  l.openMinitelMenu();
  l.s.play({key('p'), probe([&] { portList = l.s.screenText(); }), key(KEY_DOWN), key(KEY_ENTER)});
  l.s.play({key('c'), probe([&] { modemList = l.s.screenText(); })});
  for (int i = 1; i < 10; ++i) l.s.play({key(KEY_DOWN)});
  l.s.play({key(KEY_ENTER), probe([&] { hayes = l.s.screenText(); }), key('v'),
            probe([&] { speeds = l.s.screenText(); }), key(KEY_DOWN), key(KEY_DOWN), key(KEY_DOWN),
            key(KEY_ENTER), key('i'), key(KEY_DOWN), key(KEY_ENTER), key('o')});
  l.s.play({key('n'), text("0P"), key(KEY_ENTER), probe([&] { after = l.s.screenText(); }),
            key(KEY_ESC), key(KEY_ESC), key(KEY_CTRL_Q)});
  Application& app = l.s.start();
  l.s.runToEnd();
  EXPECT_NE(portList.find("Choisir le port série"), std::string::npos);
  EXPECT_NE(portList.find("COM4"), std::string::npos);
  EXPECT_NE(modemList.find("Choisir le MODEM"), std::string::npos);
  EXPECT_NE(modemList.find("Minitel avec câble"), std::string::npos);
  EXPECT_NE(hayes.find("Configurer le MODEM"), std::string::npos);
  EXPECT_NE(hayes.find("1200 Bd"), std::string::npos);
  EXPECT_NE(hayes.find("IRQ 3"), std::string::npos);
  EXPECT_NE(hayes.find("AT??"), std::string::npos);
  EXPECT_NE(speeds.find("Vitesse de Communication"), std::string::npos);

  LineControl& control = app.lines().control();
  EXPECT_EQ(control.serialPort(), 1);
  EXPECT_EQ(app.lines().driver().currentPort(), 1);
  EXPECT_EQ(control.model(), MODEL_GENERIC_HAYES);
  EXPECT_EQ(control.device()->speedIndex, 4);
  EXPECT_EQ(app.lines().driver().portIrq[1], PORT_IRQ4);
  EXPECT_EQ(control.dialPrefix(), "0P");
  EXPECT_NE(after.find("Etablir la communication (0P 36 15)"), std::string::npos);
  EXPECT_NE(after.find("Port série (COM2)"), std::string::npos);
  EXPECT_NE(after.find("Communication (Modem HAYES)"), std::string::npos);
  EXPECT_NE(after.find("préfixe de Numérotation (0P)"), std::string::npos);
  EXPECT_FALSE(l.s.keyboard.ranDry);
}

TEST(LineMenu, EscLeavesThePrefixAndAnnulerTheEquipment) {
  LineSession l;
  l.s.settings.dialPrefix = "9";
  l.openMinitelMenu();
  l.s.play({key('n'), key(KEY_ESC), key('c'), key(KEY_DOWN), key('a'), key(KEY_ESC), key(KEY_ESC),
            key(KEY_CTRL_Q)});
  Application& app = l.s.start();
  l.s.runToEnd();
  EXPECT_EQ(app.lines().control().dialPrefix(), "9");
  EXPECT_EQ(app.lines().control().model(), MODEL_MINITEL);
}

// Polls of the progress dialog that find no key: connect looks at it before each step.
std::vector<test::ScriptStep> idle(int polls) { return std::vector<test::ScriptStep>(polls, key(0)); }
// Where the test looks at the screen: the dialog is up and waits for its key.
constexpr KeyCode LOOK = 0xFE;

// "Etablir la communication" with the Minitel: each failure brings its dialog; " Recommencer "
// goes through the whole connection again.
TEST(Connecting, EachFailureShowsItsDialogAndRecommencerTriesAgain) {
  struct Case {
    const char* what;
    bool line;
    // after choosing the command, with LOOK where the screen is looked at
    std::vector<std::vector<test::ScriptStep>> keys;
    const char* dialog;
    int shown;
  };
  const std::vector<Case> cases = {
      {"no line", false, {idle(1), {key(LOOK)}, {key('r')}, idle(1), {key(LOOK)}, {key('a')}},
       "Problème  MODEM ou Minitel", 2},
      {"instructions cancelled", true,
       {idle(5), {key('a')}, {key(LOOK)}, {key('r')}, idle(5), {key('a')}, {key(LOOK)}, {key('a')}},
       "Connexion à Télétel 3 impossible", 2},
      {"no sign-on", true, {idle(5), {key('o')}, idle(1), {key(LOOK)}, {key('a')}},
       "Connexion Marex Journals impossible", 1},
  };
  for (const Case& c : cases) {
    LineSession l(c.line);
    int shown = 0;
    l.openMinitelMenu();
    l.s.play({key('e')});
    for (const auto& steps : c.keys) {
      if (steps.size() == 1 && steps[0].key == LOOK) {
        l.s.play({probe([&] {
          const std::string screen = l.s.screenText();
          if (screen.find(c.dialog) != std::string::npos && screen.find("Recommencer") != std::string::npos)
            ++shown;
        })});
        continue;
      }
      l.s.play(steps);
    }
    l.s.play({key(KEY_ESC), key(KEY_ESC), key(KEY_CTRL_Q)});
    l.s.start();
    l.s.runToEnd();
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_FALSE(l.s.keyboard.ranDry) << c.what;
    if (c.line) {
      // Every attempt signs off the Minitel after the failure.
      const std::string heard = l.heard();
      std::size_t hangUps = 0;
      for (std::size_t at = 0; (at = heard.find("\x13I\x13I", at)) != std::string::npos; at += 4)
        ++hangUps;
      EXPECT_EQ(hangUps, static_cast<std::size_t>(c.shown)) << c.what;
      EXPECT_EQ(heard.find("K4QZ9TR2") != std::string::npos, std::string(c.what) == "no sign-on") << heard;
    }
  }
}

TEST(Connecting, EscWhileConnectingReturnsWithoutAMessage) {
  LineSession l;
  std::string during, after;
  l.openMinitelMenu();
  l.s.play({key('e'), probe([&] { during = l.s.screenText(); }), key(KEY_ESC),
            probe([&] { after = l.s.screenText(); }), key(KEY_ESC), key(KEY_ESC), key(KEY_CTRL_Q)});
  l.s.start();
  l.s.runToEnd();
  EXPECT_NE(during.find("Connexion en cours"), std::string::npos);
  EXPECT_EQ(after.find("Connexion en cours"), std::string::npos);
  EXPECT_EQ(after.find("Vérifier"), std::string::npos);
  EXPECT_EQ(after.find("Recommencer"), std::string::npos);
}

}  // namespace
}  // namespace tv
