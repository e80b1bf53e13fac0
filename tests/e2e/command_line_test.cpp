// --help and --version of the three programs, and what ZAREVA.PGM does with words that only
// look like them: the real programs, their output read as a user's shell gets it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/e2e/harness/pty_session.h"
#include "tv_version.h"

namespace tv::e2e {
namespace {

using namespace std::chrono_literals;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs a program with one argument, its output in files, no terminal on any of its streams.
Outcome runPlain(const TempDir& dir, const std::string& program, const std::string& argument) {
  std::string command = "cd '" + dir.path() + "' && '" + program + "' '" + argument +
                        "' </dev/null >out.txt 2>err.txt";
  Outcome r;
  int status = std::system(command.c_str());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = dir.read("out.txt");
  r.err = dir.read("err.txt");
  return r;
}

TEST(ProgramOptions, HelpAndVersionGoToStandardOutputWithExitZero) {
  TempDir dir;
  struct Case {
    const char* program;
    const char* helpStart;  // the help's first line
  };
  const Case cases[] = {
      {"tickervue", "Usage : tickervue [FICHIER] [/M] [/D] [/H]\n"},
      {"ZAREVA.PGM", "Usage : ZAREVA.PGM [FICHIER] [/M] [/D] [/H]\n"},
      {"tickervue-util", "usage: tickervue-util info FICHIER\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string program = programPath(c.program);
    ASSERT_FALSE(program.empty());
    Outcome help = runPlain(dir, program, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(c.helpStart, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    Outcome version = runPlain(dir, program, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, std::string(c.program) + " (TICKERVUE pour Linux) " TICKERVUE_VERSION "\n");
  }
  // Asked for nothing, the tool still says how to use it where errors go.
  Outcome nothing = runPlain(dir, programPath("tickervue-util"), "frobnicate");
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.out, "");
  EXPECT_EQ(nothing.err.rfind("usage: tickervue-util info FICHIER\n", 0), 0u);
}

// Parameter 1 of ZAREVA.PGM is a stock file name: only the exact words are options, anything
// else is opened as a file, and its error box says so.
TEST(ProgramOptions, ZarevaTakesOnlyTheExactWords) {
  TempDir dir;
  dir.write("TICKERVUE.INI", "");
  for (const char* word : {"--HELP", "--help=1", "-help", "--versions"}) {
    SCOPED_TRACE(word);
    PtyOptions o;
    o.argv = {programPath("ZAREVA.PGM"), word};
    o.workingDirectory = dir.path();
    o.environment["TICKERVUE_INI"] = dir.file("TICKERVUE.INI");
    PtySession s(o);
    ASSERT_TRUE(s.started()) << s.error();
    EXPECT_TRUE(s.waitForText("Impossible de trouver le fichier")) << s.screenText();
    s.sendKey(Key::ENTER);
    ASSERT_TRUE(s.waitForRow(14, "║ Quitter")) << s.screenText();
    s.send("\x11");
    EXPECT_EQ(s.waitExit(), 0);
  }
}

}  // namespace
}  // namespace tv::e2e
