// ZAREVA.PGM's serial line end to end: "Etablir la communication" over a pty the program
// makes, with a Hayes modem and the service played on its other side; the modem card with
// the phone line in this process; and a line that cannot be opened, whose dialog offers to
// try again.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "tests/e2e/harness/pty_session.h"

namespace tv::e2e {
namespace {

// A Hayes modem and the quotes service behind it, on the far side of a pty.
class PlayedModem {
 public:
  explicit PlayedModem(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
    thread_ = std::thread([this] { run(); });
  }
  ~PlayedModem() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool opened() const { return fd_ >= 0; }
  std::string heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }

 private:
  void say(const std::string& bytes) {
    [[maybe_unused]] ssize_t n = ::write(fd_, bytes.data(), bytes.size());
  }
  bool ends(const std::string& s) {
    return heard_.size() >= s.size() && heard_.compare(heard_.size() - s.size(), s.size(), s) == 0;
  }
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char c;
      if (::read(fd_, &c, 1) != 1) break;
      std::unique_lock lock(mutex_);
      heard_ += c;
      if (ends("ATZ\r") || ends("ATB2\r") || ends("ATH\r")) say("\r\nOK\r\n");
      if (ends("ATDP,3615\r")) {
        say("\r\nCONNECT 1200\r\n");
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2200));  // past 1.5 s of carrier
        say("\x0c\x1f\x41\x41 TELETEL 3");
      }
      if (ends("TICKERVUE\x13H")) say("TICKERVUE");
      if (ends("K4QZ9TR2\x13" "A")) say("\x0c BOURSE PLUS ");
    }
  }

  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string heard_;
};

PtyOptions zarevaIn(TempDir& dir, const std::string& settings) {
  dir.write("TICKERVUE.INI", settings);
  PtyOptions options;
  options.argv = {programPath("ZAREVA.PGM")};
  options.workingDirectory = dir.path();
  options.environment["TICKERVUE_INI"] = dir.file("TICKERVUE.INI");
  options.unsetEnvironment.push_back("VIDEO");
  return options;
}

TEST(Line, HayesModemOnThePtyTheProgramMade) {
  TempDir dir;
  PtySession s(zarevaIn(dir, "[reception]\nmodem = 4\n[serial]\nCOM1 = pty\n"));
  ASSERT_TRUE(s.started()) << s.error();
  // The pty's path in a log line before the screen is taken, and in the start-up box.
  std::string output, path;
  const std::regex logged("COM1 = pty (/dev/pts/[0-9]+)");
  ASSERT_TRUE(s.waitFor([&] {
    output += s.takeOutput();
    std::smatch found;
    if (path.empty() && std::regex_search(output, found, logged)) path = found[1];
    return !path.empty() && s.screenText().find("Une touche pour continuer.") != std::string::npos;
  })) << output << s.screenText();
  EXPECT_NE(s.screenText().find("COM1 : pty " + path + ", la ligne du Minitel ou du modem"),
            std::string::npos)
      << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForRow(14, "║ Quitter")) << s.screenText();

  PlayedModem modem(path);
  ASSERT_TRUE(modem.opened()) << path;
  s.sendText("bfe");  // Batir... > Fabriquer une commande minitel... > Etablir la communication
  ASSERT_TRUE(s.waitForText("Connexion en cours")) << s.screenText();
  // Set-up, dialling, carrier, the service's first page, the sign-on; then the recording of a
  // minitel command, left at once with Esc (Connexion/Fin), and the hang-up with its guard
  // times.
  ASSERT_TRUE(s.waitForText("Tapez la COMMANDE MINITEL", std::chrono::seconds(25))) << modem.heard() << s.screenText();
  s.sendKey(Key::ESC);
  ASSERT_TRUE(s.waitFor([&] { return modem.heard().find("ATH\r") != std::string::npos; },
                        std::chrono::seconds(10)))
      << modem.heard() << "\n" << s.screenText();
  EXPECT_EQ(modem.heard(),
            "\rATZ\rATB2\rATDP,3615\rTICKERVUE\x13HK4QZ9TR2\x13" "A\x13I+++ATH\r");
  ASSERT_TRUE(s.waitForText("Stocker cette commande minitel ?")) << s.screenText();
  s.send("n");
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Connexion en cours") == std::string::npos; }))
      << s.screenText();
  EXPECT_EQ(s.screenText().find("Vérifier"), std::string::npos) << s.screenText();
  EXPECT_EQ(s.screenText().find("K4QZ9TR2"), std::string::npos);
  s.send("\x1b\x1b\x11");
  EXPECT_EQ(s.waitExit(), 0);
}

// Model 2, the modem card, with the phone line and the service in this process: the card's
// register set-up, pulse dialling, carrier, the service's pages at the 1200 baud of its V.23
// line, the sign-on; a command recorded, stored as .MTL and shown by the viewer; the hang-up.
TEST(Line, ModemCardInProcess) {
  TempDir dir;
  PtySession s(zarevaIn(dir, "[reception]\nserial_port = COM1\nmodem = 2\n[serial]\nCOM1 = sim\n"));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.waitForRow(14, "║ Quitter")) << s.screenText();
  s.sendText("bfe");
  ASSERT_TRUE(s.waitForText("Connexion en cours")) << s.screenText();
  ASSERT_TRUE(s.waitForText("Tapez la COMMANDE MINITEL", std::chrono::seconds(40))) << s.screenText();
  ASSERT_TRUE(s.waitForText("1 Cours des actions")) << s.screenText();
  EXPECT_EQ(s.textAt(2, 2, 2), "██") << "the mosaic banner after the title";
  s.send("1");
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("ACCOR", std::chrono::seconds(10))) << s.screenText();
  s.sendKey(Key::ESC);  // Connexion/Fin, and the card hangs up
  ASSERT_TRUE(s.waitForText("Stocker cette commande minitel ?", std::chrono::seconds(10))) << s.screenText();
  s.send("o");
  s.waitQuiet();
  s.sendText("CARTE");
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitFor([&] { return std::filesystem::exists(dir.file("CARTE.MTL")); })) << s.screenText();
  s.waitQuiet();
  EXPECT_EQ(s.screenText().find("Vérifier"), std::string::npos) << s.screenText();
  s.sendKey(Key::ESC);
  s.waitQuiet();
  s.sendKey(Key::DOWN);
  s.sendKey(Key::ENTER);  // Visualiser une commande minitel
  ASSERT_TRUE(s.waitForText("CARTE.MTL")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("Visualiser une COMMANDE MINITEL")) << s.screenText();
  EXPECT_TRUE(s.waitForText("Envoi"));
  EXPECT_TRUE(s.waitForText("Connexion/Fin"));
}

// A sign-on the service refuses, over the card: its dialog, and " Recommencer" dials again.
TEST(Line, ModemCardRefusedSignOnDialsAgain) {
  TempDir dir;
  PtySession s(zarevaIn(dir, "[reception]\nserial_port = COM1\nmodem = 2\n[serial]\nCOM1 = sim:fault=bad-sign-on\n"));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.waitForRow(14, "║ Quitter")) << s.screenText();
  s.sendText("bfe");
  ASSERT_TRUE(s.waitForText("Le service n'a pas accepté la connexion.", std::chrono::seconds(60)))
      << s.screenText();
  ASSERT_TRUE(s.waitForText("Recommencer"));
  s.send("r");
  ASSERT_TRUE(s.waitForText("Connexion en cours")) << "dialled again: " << s.screenText();
  s.sendKey(Key::ESC);  // given up at the next step, without a message
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Connexion en cours") == std::string::npos; },
                        std::chrono::seconds(20)))
      << s.screenText();
  s.waitQuiet();
  EXPECT_EQ(s.screenText().find("Vérifier"), std::string::npos) << s.screenText();
  EXPECT_NE(s.screenText().find("Etablir la communication"), std::string::npos) << s.screenText();
}

// A modem that connects to a kiosk where no service answers: the dialog of that failure.
TEST(Line, NoServiceBehindTheCarrier) {
  TempDir dir;
  PtySession s(zarevaIn(dir, "[reception]\nserial_port = COM1\nmodem = 4\n[serial]\nCOM1 = sim:fault=no-service\n"));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.waitForRow(14, "║ Quitter")) << s.screenText();
  s.sendText("bfe");
  ASSERT_TRUE(s.waitForText("Connexion à Télétel 3 impossible", std::chrono::seconds(60))) << s.screenText();
  ASSERT_TRUE(s.waitForText("Recommencer"));
  s.sendText("a");
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Vérifier") == std::string::npos; })) << s.screenText();
  EXPECT_EQ(s.screenText().find("Tapez la COMMANDE MINITEL"), std::string::npos);
}

// Voluntary context switches of every thread of the process: the line's reader threads too.
std::uint64_t wakeUpsOfAllThreads(pid_t pid) {
  std::uint64_t total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
      if (line.compare(0, key.size(), key) == 0) total += std::stoull(line.substr(key.size()));
  }
  return total;
}

// Ptys made at start that nobody has opened yet cost nothing while the
// program waits in its menu: no thread, the lines' readers included, wakes on a period.
TEST(Line, IdleLinesSleep) {
  TempDir dir;
  PtySession s(zarevaIn(dir, "[serial]\nCOM1 = pty\nCOM2 = pty\n"));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.waitForText("Une touche pour continuer.")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForRow(14, "║ Quitter")) << s.screenText();
  s.waitQuiet(std::chrono::milliseconds(200));
  const std::uint64_t before = wakeUpsOfAllThreads(s.pid());
  const auto cpuBefore = s.cpuTime();
  s.pump(std::chrono::seconds(2));
  const std::uint64_t idle = wakeUpsOfAllThreads(s.pid()) - before;
  std::printf("wake-ups of all threads while idle for 2 s: %llu, CPU %lld ms\n",
              static_cast<unsigned long long>(idle),
              static_cast<long long>((s.cpuTime() - cpuBefore).count()));
  EXPECT_LT(idle, 10u);
  s.send("\x11");
  EXPECT_EQ(s.waitExit(), 0);
}

TEST(Line, ALineThatCannotBeOpenedAsksToTryAgain) {
  TempDir dir;
  PtySession s(zarevaIn(dir, "[serial]\nCOM1 = /dev/pts/987654\n"));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.waitForRow(14, "║ Quitter")) << s.screenText();
  s.sendText("bfe");
  ASSERT_TRUE(s.waitForText("Problème  MODEM ou Minitel")) << s.screenText();
  ASSERT_TRUE(s.waitForText("Recommencer")) << s.screenText();
  s.sendText("r");  // the whole connection again, and the same answer
  s.pump(std::chrono::milliseconds(200));
  ASSERT_TRUE(s.waitForText("Problème  MODEM ou Minitel")) << s.screenText();
  ASSERT_TRUE(s.waitForText("Recommencer")) << s.screenText();
  s.sendText("a");
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Problème") == std::string::npos; }))
      << s.screenText();
  EXPECT_NE(s.screenText().find("Etablir la communication ( 36 15)"), std::string::npos)
      << s.screenText();
  s.send("\x1b\x1b\x11");
  EXPECT_EQ(s.waitExit(), 0);
}

}  // namespace
}  // namespace tv::e2e
