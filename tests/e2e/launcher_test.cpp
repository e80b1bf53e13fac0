// The tickervue launcher in a pty: its title screen, the start of ZAREVA.PGM with the first
// three parameters, and the message when there is none. The launcher is copied into a
// directory of its own so that "beside the launcher" holds only what the test puts there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/e2e/harness/pty_session.h"

namespace tv::e2e {
namespace {

// Each test gets its own directory tree. Sessions are locals of the test body, so their programs
// are ended before dir_ is destroyed.
class Launcher : public ::testing::Test {
 protected:
  // The subdirectories must exist before the copy, which does not create them. work starts empty,
  // so a test decides whether ZAREVA.PGM lies there, in bin or nowhere.
  void SetUp() override {
    std::filesystem::create_directory(dir_.file("bin"));
    std::filesystem::create_directory(dir_.file("work"));
    ASSERT_TRUE(dir_.copyProgram(programPath("tickervue"), "bin/tickervue"));
  }
  // Uses EXPECT because ASSERT needs a void function; the returned pointer is never null, even
  // when the start failed.
  std::unique_ptr<PtySession> start(std::vector<std::string> parameters) {
    PtyOptions options;
    options.argv = {dir_.file("bin/tickervue")};
    options.argv.insert(options.argv.end(), parameters.begin(), parameters.end());
    options.workingDirectory = dir_.file("work");
    auto session = std::make_unique<PtySession>(options);
    EXPECT_TRUE(session->started()) << session->error();
    return session;
  }
  TempDir dir_;
};

// The stub lies in the working directory here. Four parameters go in, and one contains a space to
// show that it arrives as a single argument.
TEST_F(Launcher, ShowsTheTitleThenRunsTheApplicationWithThreeParameters) {
  ASSERT_TRUE(dir_.copyProgram(programPath("e2e_zareva_stub"), "work/ZAREVA.PGM"));
  // Taken before the launch, so the measured time includes starting up; the 1400 ms bound below
  // leaves 100 ms of slack under the title's 1500 ms.
  const auto started = std::chrono::steady_clock::now();
  auto s = start({"/M", "deux mots", "trois", "quatre"});
  ASSERT_TRUE(s->waitForText("T I C K E R V U E")) << s->screenText();
  EXPECT_EQ(s->rowText(2), "         ▌          ORVANTIQUE                  MAREX JOURNALS         ▐");
  EXPECT_EQ(s->rowText(19), "         ▌    Version 3.0    ▐  T I C K E R V U E  ▌   Marque déposée  ▐");
  // rowText strips trailing blanks, so fifteen leading ones also prove that something is drawn
  // further right in row 1.
  EXPECT_EQ(s->rowText(1).substr(0, 15), "               ");
  EXPECT_EQ(s->screenText().find("ZAREVA"), std::string::npos) << "not before the 1500 ms";

  ASSERT_TRUE(s->waitForText("ZAREVA 3: [/M] [deux mots] [trois]", 5s)) << s->screenText();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 1400ms);
  EXPECT_EQ(s->waitExit(), 0) << "the application's exit code 3 is not looked at";
  EXPECT_EQ(s->screenText().find("Impossible"), std::string::npos);
}

// The counterpart of the test above: work stays empty and the stub is found in bin.
TEST_F(Launcher, WithoutParametersTheApplicationGetsNone) {
  ASSERT_TRUE(dir_.copyProgram(programPath("e2e_zareva_stub"), "bin/ZAREVA.PGM"));  // beside the launcher
  auto s = start({});
  ASSERT_TRUE(s->waitForText("ZAREVA 0:", 5s)) << s->screenText();
  EXPECT_EQ(s->waitExit(), 0);
}

TEST_F(Launcher, WithoutTheApplicationItSaysSoBelowTheTitle) {
  auto s = start({"/M"});
  ASSERT_TRUE(s->waitForText("Impossible de trouver le fichier ZAREVA.PGM", 5s)) << s->screenText();
  // The virtual screen outlives the program, so its final contents can still be read after the
  // exit.
  EXPECT_EQ(s->waitExit(), 0);
  const std::string screen = s->screenText();
  const auto title = screen.find("T I C K E R V U E");
  const auto message = screen.find("Impossible de trouver le fichier ZAREVA.PGM");
  ASSERT_NE(title, std::string::npos) << "the title stays on the screen";
  EXPECT_LT(title, message);
  // Newlines on both sides mean the message fills its row from column 1, with nothing but blanks
  // after it.
  EXPECT_NE(screen.find("\nImpossible de trouver le fichier ZAREVA.PGM\n"), std::string::npos) << "on a line of its own";
}

}  // namespace
}  // namespace tv::e2e
