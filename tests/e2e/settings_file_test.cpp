// ZAREVA.PGM with a settings file that is none, or one with faults: it starts all the same,
// after saying so in French on standard error and in a box on its screen until a key.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness/pty_session.h"

namespace tv::e2e {
namespace {

TEST(SettingsFile, AFifoAsTheSettingsFileIsReportedAndTheProgramStarts) {
  const std::string zareva = programPath("ZAREVA.PGM");
  ASSERT_FALSE(zareva.empty()) << "ZAREVA.PGM is not built";
  TempDir dir;
  // Nobody ever writes to it: reading it would wait for ever.
  ASSERT_EQ(::mkfifo(dir.file("fifo.ini").c_str(), 0600), 0);
  PtyOptions options;
  options.argv = {zareva};
  options.workingDirectory = dir.path();
  options.environment["TICKERVUE_INI"] = dir.file("fifo.ini");
  options.unsetEnvironment.push_back("VIDEO");
  PtySession s(options);
  ASSERT_TRUE(s.started()) << s.error();
  std::string output;
  ASSERT_TRUE(s.waitFor([&] {
    output += s.takeOutput();
    return s.screenText().find("Une touche pour continuer.") != std::string::npos;
  })) << s.screenText();
  EXPECT_NE(s.screenText().find("═ Réglages ═"), std::string::npos) << s.screenText();
  EXPECT_NE(s.screenText().find("c'est un tube, pas un fichier de réglages"), std::string::npos)
      << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitFor([&] {
    output += s.takeOutput();
    return s.rowText(14).find("║ Quitter") != std::string::npos;
  })) << s.screenText();
  output += s.takeOutput();
  EXPECT_NE(output.find(dir.file("fifo.ini") +
                        " : c'est un tube, pas un fichier de réglages, réglages d'origine utilisés"),
            std::string::npos)
      << output;
  EXPECT_EQ(s.screenText().find("c'est un tube"), std::string::npos) << "the box stays up";
  s.send("\x11");  // Ctrl-Q
  EXPECT_EQ(s.waitExit(), 0);
}

// Faults in a settings file are shown in the program, the file named once, the password of
// the file never; the key that closes the box does nothing else.
TEST(SettingsFile, FaultsAreShownInTheProgramUntilAKey) {
  const std::string zareva = programPath("ZAREVA.PGM");
  TempDir dir;
  dir.write("TICKERVUE.INI",
            "[service]\npassword = S3CRET99\n[chart]\ngrid = peut-etre\nmodem = 3\n"
            "[display]\nadapter = S3CRET99\n");
  PtyOptions options;
  options.argv = {zareva};
  options.workingDirectory = dir.path();
  options.environment["TICKERVUE_INI"] = dir.file("TICKERVUE.INI");
  options.unsetEnvironment.push_back("VIDEO");
  PtySession s(options);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.waitForText("Une touche pour continuer.")) << s.screenText();
  const std::string screen = s.screenText();
  EXPECT_NE(screen.find("Dans " + dir.file("TICKERVUE.INI") + " :"), std::string::npos) << screen;
  for (const char* line :
       {"ligne 4 : [chart] grid : valeur incorrecte \"peut-etre\", valeur d'origine", "  gardée",
        "ligne 5 : [chart] modem : réglage inconnu, ignoré",
        "ligne 7 : [display] adapter : valeur incorrecte, valeur d'origine gardée"})
    EXPECT_NE(screen.find(line), std::string::npos) << line << " in:\n" << screen;
  EXPECT_EQ(screen.find("S3CRET99"), std::string::npos) << screen;
  s.sendText("\x11");  // Ctrl-Q closes the box, it does not quit
  ASSERT_TRUE(s.waitForRow(14, "║ Quitter")) << s.screenText();
  EXPECT_TRUE(s.running());
  s.send("\x11");
  EXPECT_EQ(s.waitExit(), 0);
}

}  // namespace
}  // namespace tv::e2e
