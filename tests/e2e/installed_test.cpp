// `cmake --install` into a fresh prefix, then the installed programs run from there as a user
// would run them: the launcher through its link in bin/ finds ZAREVA.PGM beside its real self.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/harness/pty_session.h"
#include "tv_version.h"

namespace tv::e2e {
namespace {

using namespace std::chrono_literals;

int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Installed, ProgramsManPagesAndSettingsExampleWhereAUserLooks) {
  TempDir prefix, work;
  ASSERT_EQ(shell("'" TV_CMAKE "' --install '" TV_BUILD_DIR "' --prefix '" + prefix.path() +
                  "' > '" + work.file("install.txt") + "'"),
            0)
      << work.read("install.txt");
  namespace fs = std::filesystem;
  for (const char* file :
       {"bin/tickervue", "bin/tickervue-util", "bin/videotex-sim", "libexec/tickervue/tickervue",
        "libexec/tickervue/ZAREVA.PGM", "share/man/man1/tickervue.1", "share/man/man1/ZAREVA.PGM.1",
        "share/man/man1/tickervue-util.1", "share/man/man1/videotex-sim.1",
        "share/doc/tickervue/tickervue.ini.example"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  EXPECT_FALSE(fs::exists(prefix / "bin/ZAREVA.PGM")) << "the launcher's program is no command";
  EXPECT_TRUE(fs::is_symlink(prefix / "bin/tickervue"));

  // Each page is read by man's formatter without a warning, and carries the version.
  for (const char* page : {"tickervue", "ZAREVA.PGM", "tickervue-util", "videotex-sim"}) {
    SCOPED_TRACE(page);
    std::string path = prefix / (std::string("share/man/man1/") + page + ".1");
    EXPECT_EQ(shell("groff -k -man -Tutf8 -ww -z '" + path + "' 2> '" + work.file("groff.txt") + "'"), 0);
    EXPECT_EQ(work.read("groff.txt"), "");
    EXPECT_NE(prefix.read(std::string("share/man/man1/") + page + ".1").find("TICKERVUE " TICKERVUE_VERSION),
              std::string::npos);
  }

  // From a directory without ZAREVA.PGM: the title screen, then the application's menu.
  work.write("TICKERVUE.INI", "");
  PtyOptions o;
  o.argv = {prefix / "bin/tickervue"};
  o.workingDirectory = work.path();
  o.environment["TICKERVUE_INI"] = work.file("TICKERVUE.INI");
  PtySession s(o);
  ASSERT_TRUE(s.started()) << s.error();
  EXPECT_TRUE(s.waitForText("T I C K E R V U E")) << s.screenText();
  ASSERT_TRUE(s.waitForRow(14, "║ Quitter", 10s)) << s.screenText();
  s.send("\x11");
  EXPECT_EQ(s.waitExit(), 0);
}

}  // namespace
}  // namespace tv::e2e
