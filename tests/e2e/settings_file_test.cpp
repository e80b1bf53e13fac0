// ZAREVA.PGM with a settings file that is none: it starts all the same, on the delivered
// settings, after saying so in French on the terminal.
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
    return s.rowText(14).find("║ Quitter") != std::string::npos;
  })) << s.screenText();
  output += s.takeOutput();
  EXPECT_NE(output.find(dir.file("fifo.ini") +
                        " : c'est un tube, pas un fichier de réglages, réglages d'origine utilisés"),
            std::string::npos)
      << output;
  s.send("\x11");  // Ctrl-Q
  EXPECT_EQ(s.waitExit(), 0);
}

}  // namespace
}  // namespace tv::e2e
