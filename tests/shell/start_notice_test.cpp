// The settings problems shown at start-up: headless sessions of the whole application, and
// the lines of the box from the warnings as the settings reader words them.
#include <gtest/gtest.h>

#include "shell/start_notice.h"
#include "tests/shell/session_rig.h"

namespace tv::test {
namespace {

const std::string INI = "/home/jean/bourse/TICKERVUE.INI";

TEST(StartNotice, SettingsProblemsAreShownUntilAKeyWhichDoesNothingElse) {
  Session s;
  s.settings.settingsFile = INI;
  s.options.settingsWarnings =
      INI + " : ligne 4 : [chart] grid : valeur incorrecte \"peut-etre\", valeur d'origine gardée\n" +
      INI + " : ligne 9 : [\xE2\x80\xA6] \xE2\x80\xA6 : réglage inconnu, ignoré\n";
  std::string shown;
  s.play({probe([&] { shown = s.screenText(); }), key(KEY_CTRL_Q),
          probe([&] { EXPECT_FALSE(s.screenShows("Réglages")) << s.screenText(); }), key(KEY_CTRL_Q)});
  s.start();
  EXPECT_NE(shown.find("═ Réglages ═"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Dans " + INI + " :"), std::string::npos) << shown;
  EXPECT_NE(shown.find("ligne 4 : [chart] grid : valeur incorrecte \"peut-etre\", valeur d'origine"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("║   gardée"), std::string::npos) << shown;
  EXPECT_NE(shown.find("ligne 9 : [...] ... : réglage inconnu, ignoré"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Une touche pour continuer."), std::string::npos) << shown;
  // The key that closed the box was taken: the program runs on until the second Ctrl-Q.
  EXPECT_EQ(s.runToEnd(), 0);
  EXPECT_EQ(s.trimmedRow(14), "║ Quitter                              ║");
  EXPECT_FALSE(s.keyboard.ranDry);
}

TEST(StartNotice, WithoutProblemsNothingIsShown) {
  Session s;
  s.settings.settingsFile = INI;
  bool boxShown = true;
  s.play({probe([&] { boxShown = s.screenShows("Réglages"); }), key(KEY_CTRL_Q)});
  s.start();
  s.runToEnd();
  EXPECT_FALSE(boxShown);
  EXPECT_FALSE(s.keyboard.ranDry);
}

std::vector<std::string> utf8Lines(const std::vector<Cp437String>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(toUtf8(line));
  return out;
}

TEST(StartNotice, LinesOfTheBox) {
  const std::string longValue(90, 'x');
  std::string many;
  for (int i = 1; i <= 20; ++i) many += INI + " : ligne " + std::to_string(i) + " : [chart] grid : réglage inconnu, ignoré\n";
  struct Case {
    const char* what;
    std::string warnings;
    std::string settingsFile;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"none", "", INI, {}},
      {"a refused file: no file read, the line as it is",
       "/tmp/fifo.ini : c'est un tube, pas un fichier de réglages, réglages d'origine utilisés\n",
       "",
       {"/tmp/fifo.ini : c'est un tube, pas un fichier de réglages, réglages",
        "  d'origine utilisés"}},
      {"a line that fits is left whole, the next one wrapped",
       INI + " : ligne 4 : [chart] grid : valeur incorrecte \"oui\", valeur d'origine gardée\n" +
           INI + " : ligne 5 : [chart] grid : valeur incorrecte \"peut-etre\", valeur d'origine gardée\n",
       INI,
       {"Dans " + INI + " :",
        "ligne 4 : [chart] grid : valeur incorrecte \"oui\", valeur d'origine gardée",
        "ligne 5 : [chart] grid : valeur incorrecte \"peut-etre\", valeur d'origine", "  gardée"}},
      {"a long value is cut where it must",
       INI + " : ligne 2 : [files] stock_file : valeur incorrecte \"" + longValue + "\"\n",
       INI,
       {"Dans " + INI + " :", "ligne 2 : [files] stock_file : valeur incorrecte",
        "  \"" + std::string(73, 'x'), "  " + std::string(17, 'x') + "\""}},
      {"more than the box holds",
       many,
       INI,
       [] {
         std::vector<std::string> l{"Dans " + INI + " :"};
         for (int i = 1; i <= 13; ++i) l.push_back("ligne " + std::to_string(i) + " : [chart] grid : réglage inconnu, ignoré");
         l.push_back("et 7 autre(s), sur la sortie d'erreur");
         return l;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = utf8Lines(startNoticeLines(c.warnings, c.settingsFile));
    EXPECT_EQ(lines, c.lines);
    for (const auto& line : lines) EXPECT_LE(fromUtf8(line).size(), static_cast<std::size_t>(START_NOTICE_WIDTH));
  }
}

}  // namespace
}  // namespace tv::test
