// Printing text from the real program in a pty, through the keys a user types: the names list
// in columns on the capture file, the retry box when the printer is a device that takes
// nothing or is not there yet, a command that takes the job, and the print-screen key.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/e2e/harness/pty_session.h"

namespace tv::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* CTRL_Q = "\x11";
constexpr const char* F12 = "\x1b[24~";

class Printing : public ::testing::Test {
 protected:
  // COTES.BRS with the given stocks, one quote each, through tickervue-util.
  void makeFile(const std::vector<std::string>& names) {
    std::string csv = "date";
    for (const std::string& name : names) csv += "," + name;
    csv += "\n02/01/95";
    for (std::size_t i = 0; i < names.size(); ++i) csv += ",10.00";
    dir_.write("q.csv", csv + "\n");
    const std::string command = "cd '" + dir_.path() + "' && '" + programPath("tickervue-util") +
                                "' import COTES.BRS q.csv --max 10 >/dev/null 2>err.txt </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << dir_.read("err.txt");
  }

  PtyOptions app(const std::string& settings, std::vector<std::string> parameters = {"COTES"}) {
    dir_.write("TICKERVUE.INI", settings);
    PtyOptions o;
    o.argv = {programPath("ZAREVA.PGM")};
    for (auto& parameter : parameters) o.argv.push_back(std::move(parameter));
    o.workingDirectory = dir_.path();
    o.environment["TICKERVUE_INI"] = dir_.file("TICKERVUE.INI");
    o.unsetEnvironment.push_back("VIDEO");
    return o;
  }

  static void waitForMenu(PtySession& s) {
    ASSERT_TRUE(s.waitForRow(14, "║ Quitter")) << s.screenText();
    s.waitQuiet();
  }

  // "Afficher les noms des actions", then " Imprimer".
  static void printNames(PtySession& s) {
    s.sendText("la");
    ASSERT_TRUE(s.waitForText("Visualiser les noms d'actions")) << s.screenText();
    s.sendText("i");
  }

  static bool shows(const PtySession& s, const std::string& text) {
    return s.screenText().find(text) != std::string::npos;
  }

  std::string capture() const { return dir_.read("LPT1.PRN"); }

  TempDir dir_;
};

// A printed line: each text at its column (5, 30, 55 for three columns with a margin of 5).
std::string columns(const std::vector<std::string>& texts) {
  std::string line;
  for (std::size_t c = 0; c < texts.size(); ++c) {
    line.resize(5 + 25 * c, ' ');
    line += texts[c];
  }
  return line;
}

std::string padded(std::string name) {
  name.resize(20, ' ');
  return name;
}

TEST_F(Printing, TheNamesGoToTheCaptureFileInThreeColumnsFiftyLinesAPage) {
  std::vector<std::string> names;
  for (int i = 1; i <= 160; ++i) names.push_back("S" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") +
                                                 std::to_string(i));
  makeFile(names);
  PtySession s(app(""));
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  printNames(s);
  // Two pages: 150 names on the first, 10 and 40 empty lines on the second; each page ends
  // with a form feed.
  ASSERT_TRUE(s.waitFor([&] {
    const std::string printed = capture();
    return printed.size() > 2 && printed.substr(printed.size() - 3) == "\r\n\f" &&
           printed.find('\f') != printed.size() - 1 && !shows(s, "Impression en cours.");
  })) << capture();

  std::vector<std::string> lines;
  std::string printed = capture();
  for (std::size_t at = 0; (at = printed.find("\r\n")) != std::string::npos;) {
    lines.push_back(printed.substr(0, at));
    printed.erase(0, at + 2);
  }
  EXPECT_EQ(printed, "\f") << "nothing after the last page";
  ASSERT_EQ(lines.size(), 2u * 52);
  const std::string title = columns({"Liste des actions du fichier : C:\\COTES.BRS"});
  for (int page = 0; page < 2; ++page) {
    const std::size_t top = static_cast<std::size_t>(page) * 52;
    const std::string pageStart = page == 0 ? "" : "\f";
    EXPECT_EQ(lines[top], pageStart + title) << "page " << page + 1;
    EXPECT_EQ(lines[top + 1], std::string(55, ' ')) << "no column heading, page " << page + 1;
  }
  EXPECT_EQ(lines[2], columns({padded("S001"), padded("S051"), padded("S101")}));
  EXPECT_EQ(lines[51], columns({padded("S050"), padded("S100"), padded("S150")}));
  EXPECT_EQ(lines[52 + 2], columns({padded("S151")}));
  EXPECT_EQ(lines[52 + 11], columns({padded("S160")}));
  for (std::size_t i = 52 + 12; i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << "line " << i;

  EXPECT_TRUE(shows(s, "Visualiser les noms d'actions")) << "back in the list";
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitFor([&] { return !shows(s, "Visualiser les noms d'actions"); })) << s.screenText();
  // The progress dialog's steps asked not to wait for a key; once it is gone, the menu
  // sleeps again.
  s.waitQuiet();
  const auto cpuBefore = s.cpuTime();
  const std::uint64_t before = s.wakeUps();
  s.pump(1s);
  EXPECT_LT(s.cpuTime() - cpuBefore, 100ms);
  EXPECT_LT(s.wakeUps() - before, 10u);
  s.send(CTRL_Q);
  EXPECT_EQ(s.waitExit(), 0);
}

TEST_F(Printing, AnnulerGivesTheJobUpOnADeviceThatTakesNothing) {
  makeFile({"ACCOR", "BOUYGUES"});
  PtySession s(app("[printer]\nLPT1 = device:/dev/full\n"));
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  printNames(s);
  ASSERT_TRUE(s.waitForText("Erreur sur l'imprimante.")) << s.screenText();
  // The focus is on " Annuler": Enter gives the job up, and nothing more is asked.
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitFor([&] { return !shows(s, "Impression en cours."); })) << s.screenText();
  s.waitQuiet();
  EXPECT_FALSE(shows(s, "Erreur sur l'imprimante.")) << s.screenText();
  EXPECT_TRUE(shows(s, "Visualiser les noms d'actions")) << s.screenText();
  s.sendKey(Key::ENTER);
  s.send(CTRL_Q);
  EXPECT_EQ(s.waitExit(), 0);
}

TEST_F(Printing, RecommencerOnceTheDeviceIsThereSendsTheWholeJob) {
  makeFile({"ACCOR", "BOUYGUES"});
  // A printer not switched on: a FIFO nobody reads cannot be opened for writing.
  const std::string device = dir_.file("lp0");
  ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
  PtySession s(app("[printer]\nLPT1 = device:" + device + "\n"));
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  printNames(s);
  ASSERT_TRUE(s.waitForText("Erreur sur l'imprimante.")) << s.screenText();
  // Switched on: " Recommencer" sends the first byte again, and the rest follows.
  const int printer = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(printer, 0);
  s.sendText("r");
  std::string job;
  bool ended = false;
  ASSERT_TRUE(s.waitFor([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(printer, buffer, sizeof buffer)) != 0;) {
      if (n < 0) return false;  // nothing more yet
      job.append(buffer, static_cast<std::size_t>(n));
    }
    // No writer: not yet opened, or closed at the end of the job.
    ended = !job.empty();
    return ended && !shows(s, "Impression en cours.");
  })) << job << s.screenText();
  ::close(printer);
  EXPECT_TRUE(ended);
  const std::string title = columns({"Liste des actions du fichier : C:\\COTES.BRS"}) + "\r\n";
  EXPECT_EQ(job.substr(0, title.size()), title);
  EXPECT_NE(job.find("\r\n" + columns({padded("ACCOR")}) + "\r\n" + columns({padded("BOUYGUES")}) + "\r\n"),
            std::string::npos)
      << job;
  EXPECT_EQ(job.back(), '\f');
  EXPECT_FALSE(shows(s, "Erreur sur l'imprimante.")) << s.screenText();
  s.sendKey(Key::ENTER);
  s.send(CTRL_Q);
  EXPECT_EQ(s.waitExit(), 0);
}

TEST_F(Printing, ACommandGetsTheJobOnItsInputAndEndsWithIt) {
  makeFile({"ACCOR", "BOUYGUES"});
  // The file is renamed only once cat has seen the end of its input: the end of the job.
  PtySession s(app("[printer]\nLPT1 = pipe:cat > job.txt && mv job.txt done.txt\n"));
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  printNames(s);
  std::string done;
  ASSERT_TRUE(s.waitFor([&] {
    done = dir_.read("done.txt");
    return !done.empty() && !shows(s, "Impression en cours.");
  })) << s.screenText();
  EXPECT_EQ(done.substr(0, 5), "     ");
  EXPECT_NE(done.find(columns({padded("BOUYGUES")}) + "\r\n"), std::string::npos) << done;
  EXPECT_EQ(done.back(), '\f') << "the whole job, its form feed last";
  EXPECT_FALSE(shows(s, "Erreur sur l'imprimante.")) << s.screenText();
  s.sendKey(Key::ENTER);
  s.send(CTRL_Q);
  EXPECT_EQ(s.waitExit(), 0);
}

TEST_F(Printing, ThePrintScreenKeyPrintsTheTextScreenUnlessSlashH) {
  makeFile({"ACCOR"});
  {
    PtySession s(app(""));
    ASSERT_TRUE(s.started()) << s.error();
    waitForMenu(s);
    s.send(F12);
    ASSERT_TRUE(s.waitFor([&] { return capture().size() >= 2000; })) << capture().size();
    const std::string printed = capture();
    ASSERT_EQ(printed.size(), 2000u) << "25 rows of 80, no line ends";
    // Row by row what the terminal shows, a character below 32 (the hint's arrows and Enter
    // sign) as a blank.
    for (int row = 1; row <= 25; ++row) {
      Cp437String shown = fromUtf8(s.textAt(1, row, 80));
      for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
      EXPECT_EQ(printed.substr(static_cast<std::size_t>(row - 1) * 80, 80), asBytes(shown)) << "row " << row;
    }
    EXPECT_NE(toUtf8(asCp437(printed.substr(23 * 80, 80))).find("Confirmer avec  ┘"), std::string::npos);
    EXPECT_NE(printed.find("C:COTES.BRS"), std::string::npos) << "the panel too";
    EXPECT_TRUE(shows(s, "║ Quitter")) << "the menu is still up";
    s.send(CTRL_Q);
    EXPECT_EQ(s.waitExit(), 0);
  }
  std::remove(dir_.file("LPT1.PRN").c_str());
  {
    // The key is not taken: it reaches the program as an ordinary key, which does nothing.
    PtySession s(app("", {"COTES", "/h"}));
    ASSERT_TRUE(s.started()) << s.error();
    waitForMenu(s);
    s.send(F12);
    s.sendKey(Key::DOWN);
    EXPECT_TRUE(s.waitFor([&] { return s.cell(3, 3).background == 7; })) << "the next key still works";
    s.waitQuiet();
    s.send(CTRL_Q);
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_EQ(capture(), "");
  }
}

}  // namespace
}  // namespace tv::e2e
