// Recording a minitel command with the real ZAREVA.PGM in a pty, its COM1 cabled to
// videotex-sim: in-process (`sim`), and the real videotex-sim program over a pty and over
// TCP. The connection, the sign-on, the service's pages in the videotex window, the keys
// typed, the .MTL file stored and shown again by the viewer, the hang-up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"

extern char** environ;

namespace tv::e2e {
namespace {

using namespace std::chrono_literals;

// videotex-sim run as its own program; its first line of output is where it listens.
class SimProgram {
 public:
  explicit SimProgram(std::vector<std::string> args, const std::string& directory) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::string program = programPath("videotex-sim");
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (pid_ > 0 && ::poll(&p, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') where.push_back(c);
    ::close(out[0]);
  }
  ~SimProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::string where;

 private:
  pid_t pid_ = -1;
};

class Recording : public ::testing::Test {
 protected:
  void settings(const std::string& model, const std::string& com1) {
    dir_.write("TICKERVUE.INI", "[reception]\nserial_port = COM1\nmodem = " + model + "\n[serial]\nCOM1 = " + com1 + "\n");
  }
  PtyOptions app() const {
    PtyOptions o;
    o.argv = {programPath("ZAREVA.PGM")};
    o.workingDirectory = dir_.path();
    o.environment["TICKERVUE_INI"] = dir_.file("TICKERVUE.INI");
    o.environment["TERM"] = "xterm-256color";
    return o;
  }

  // Etablir la communication, the Minitel's instructions when there are any, the menu of the
  // service, one choice, Suite, Esc, stored as COTES.MTL; then the viewer shows it.
  void recordAndView(bool minitel, std::chrono::milliseconds connectTime) {
    PtySession s(app());
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_TRUE(s.waitForText("Batir un fichier")) << s.screenText();
    s.waitQuiet();
    s.sendKey(Key::ENTER);  // Batir un fichier d'actions...
    ASSERT_TRUE(s.waitForText("Fabriquer une commande minitel")) << s.screenText();
    s.sendKey(Key::ENTER);
    ASSERT_TRUE(s.waitForText("Etablir la communication")) << s.screenText();
    s.sendKey(Key::ENTER);
    if (minitel) {
      ASSERT_TRUE(s.waitForText("TELEPHONE: composer le 3615", connectTime)) << s.screenText();
      s.send("o");
    }
    ASSERT_TRUE(s.waitForText("Tapez la COMMANDE MINITEL", connectTime)) << s.screenText();
    // The sign-on read the menu up to its title; the rest of it shows.
    ASSERT_TRUE(s.waitForText("1 Cours des actions")) << s.screenText();
    EXPECT_EQ(s.textAt(2, 2, 2), "██") << "the mosaic banner after the title";
    EXPECT_EQ(s.textAt(2, 3, 2), "▀▀");
    EXPECT_EQ(s.textAt(44, 10, 1), "│");
    EXPECT_TRUE(s.waitForText("F5        : Suite"));
    s.send("1");
    s.sendKey(Key::ENTER);
    ASSERT_TRUE(s.waitForText("ACCOR")) << s.screenText();
    s.sendKey(Key::F5);
    ASSERT_TRUE(s.waitForText("PEUGEOT")) << s.screenText();
    EXPECT_TRUE(s.waitForText("Suite"));
    s.sendKey(Key::ESC);
    ASSERT_TRUE(s.waitForText("Stocker cette commande minitel ?", 10s)) << s.screenText();
    s.send("o");
    s.waitQuiet();
    s.sendText("COTES");
    s.sendKey(Key::ENTER);
    ASSERT_TRUE(s.waitFor([&] { return std::filesystem::exists(dir_.file("COTES.MTL")); })) << s.screenText();
    s.waitQuiet();
    // Back in the build menu, the viewer on the file just written.
    s.sendKey(Key::ESC);
    s.waitQuiet();
    s.sendKey(Key::DOWN);
    s.sendKey(Key::ENTER);  // Visualiser une commande minitel
    ASSERT_TRUE(s.waitForText("COTES.MTL")) << s.screenText();
    s.sendKey(Key::ENTER);
    ASSERT_TRUE(s.waitForText("Visualiser une COMMANDE MINITEL")) << s.screenText();
    EXPECT_TRUE(s.waitForText("C:COTES.MTL"));
    EXPECT_TRUE(s.waitForText("Envoi"));
    EXPECT_TRUE(s.waitForText("Connexion/Fin"));
  }

  // Up to the recording's window, through the Minitel's instructions when there are any.
  void startRecording(PtySession& s, bool minitel) {
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_TRUE(s.waitForText("Batir un fichier")) << s.screenText();
    s.waitQuiet();
    s.sendKey(Key::ENTER);
    ASSERT_TRUE(s.waitForText("Fabriquer une commande minitel")) << s.screenText();
    s.sendKey(Key::ENTER);
    ASSERT_TRUE(s.waitForText("Etablir la communication")) << s.screenText();
    s.sendKey(Key::ENTER);
    if (minitel) {
      ASSERT_TRUE(s.waitForText("TELEPHONE: composer le 3615", 15s)) << s.screenText();
      s.send("o");
    }
  }

  TempDirectory dir_{"tv-e2e-recording"};
};

TEST_F(Recording, AFailedSignOnOffersRecommencerThenAnnulerReturnsQuietly) {
  settings("1", "sim:fault=bad-sign-on");
  PtySession s(app());
  startRecording(s, true);
  ASSERT_TRUE(s.waitForText("Le service n'a pas accepté la connexion.", 30s)) << s.screenText();
  ASSERT_TRUE(s.waitForText("Recommencer"));
  s.send("r");
  ASSERT_TRUE(s.waitForText("TELEPHONE: composer le 3615", 15s)) << "dialled again: " << s.screenText();
  s.send("o");
  ASSERT_TRUE(s.waitForText("Le service n'a pas accepté la connexion.", 30s)) << s.screenText();
  s.send("a");
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Vérifier") == std::string::npos; })) << s.screenText();
  s.waitQuiet();
  EXPECT_EQ(s.screenText().find("Tapez la COMMANDE MINITEL"), std::string::npos);
  EXPECT_NE(s.screenText().find("Etablir la communication"), std::string::npos) << "back in the menu";
}

TEST_F(Recording, TheTwoThousandAndFirstKeyEndsTheRecordingAndIdleCostsLittle) {
  settings("1", "sim");
  PtySession s(app());
  startRecording(s, true);
  ASSERT_TRUE(s.waitForText("1 Cours des actions", 15s)) << s.screenText();
  s.waitQuiet();
  // A connection left alone: the loop sleeps between the line and the keyboard.
  auto before = s.cpuTime();
  s.pump(3s);
  auto idle = s.cpuTime() - before;
  std::printf("CPU while the recording idles: %lld ms in 3000 ms\n", static_cast<long long>(idle.count()));
  EXPECT_LT(idle.count(), 90) << "under 3 %";
  for (int i = 0; i < 20; ++i) {
    s.sendText(std::string(100, 'a'));
    s.waitQuiet(100ms);
  }
  s.waitQuiet();
  EXPECT_EQ(s.screenText().find("trop de commandes"), std::string::npos) << "2000 keys still fit";
  s.sendText("a");
  ASSERT_TRUE(s.waitForText("Erreur : Il y a trop de commandes", 10s)) << s.screenText();
  s.sendKey(Key::ENTER);
  s.waitQuiet();
  EXPECT_EQ(s.screenText().find("Stocker cette commande minitel ?"), std::string::npos) << "nothing is stored";
}

TEST_F(Recording, MinitelInProcess) {
  settings("1", "sim");
  recordAndView(true, 15s);
}

TEST_F(Recording, HayesModemInProcess) {
  settings("4", "sim");
  recordAndView(false, 30s);
}

TEST_F(Recording, GenericHayesOverTcp) {
  SimProgram sim({"--listen", "0", "--hayes"}, dir_.path());
  ASSERT_FALSE(sim.where.empty());
  settings("10", "tcp:" + sim.where);
  recordAndView(false, 30s);
}

TEST_F(Recording, MinitelOverAPty) {
  SimProgram sim({"--pty", "--minitel"}, dir_.path());
  ASSERT_FALSE(sim.where.empty());
  settings("1", sim.where);
  recordAndView(true, 15s);
}

TEST_F(Recording, HayesModemOverAPty) {
  SimProgram sim({"--pty", "--hayes"}, dir_.path());
  ASSERT_FALSE(sim.where.empty());
  settings("4", sim.where);
  recordAndView(false, 30s);
}

}  // namespace
}  // namespace tv::e2e
