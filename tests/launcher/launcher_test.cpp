#include "launcher/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/program.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_console.h"

namespace tv::launcher {
namespace {

using namespace tv::literals;

// A directory that holds a stand-in ZAREVA.PGM: a shell script that records its parameters.
class Directory : public TempDirectory {
 public:
  Directory() : TempDirectory("tv-launcher") {}
  void addApplication(const std::string& name, const std::string& script) const {
    write(name, "#!/bin/sh\n" + script + "\n");
    chmod(file(name).c_str(), 0755);
  }
};

// A title line as a screen row reads back (trailing blanks dropped).
std::string titleRow(int line) {
  std::string text = toUtf8(titleScreen()[static_cast<std::size_t>(line - 1)]);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

struct LaunchRun {
  TextScreen screen;
  ScreenTextOutput out{screen};
  VirtualClock clock;
  std::vector<std::string> screenAtStart;  // what the screen showed when the application started
  std::uint64_t msAtStart = 0;

  int launch(const std::vector<std::string>& directories, const std::vector<std::string>& parameters) {
    LaunchContext context{out, clock, runProgram, directories, [this] {
                            for (int row = 1; row <= SCREEN_ROWS; ++row) screenAtStart.push_back(screenRowText(screen, row));
                            msAtStart = clock.elapsedMs();
                          }};
    return tv::launcher::launch(context, parameters);
  }
};

TEST(TitleScreen, TwentyFiveLinesOfAPictureWithItsTexts) {
  const auto& lines = titleScreen();
  for (const Cp437String& line : lines) {
    ASSERT_EQ(line.size(), 77u);
    EXPECT_EQ(line.substr(0, 9), Cp437String(9, ' '));
    EXPECT_EQ(line.substr(72), Cp437String(5, ' '));
  }
  EXPECT_EQ(lines[1].substr(9, 63), "▌          ORVANTIQUE                  MAREX JOURNALS         ▐"_cp);
  EXPECT_EQ(lines[18].substr(9, 63), "▌    Version 3.0    ▐  T I C K E R V U E  ▌   Marque déposée  ▐"_cp);
  EXPECT_EQ(lines[24].substr(9, 63), Cp437String(63, '\xDB')) << "a last line of full blocks";
  // Nothing but blanks, letters of the texts and the block and line characters.
  const Cp437String allowed = " ▄▀█▌▐░▒▓│─"_cp;
  for (int i = 0; i < TITLE_LINES; ++i) {
    if (i == 1 || i == 18) continue;
    for (char c : lines[static_cast<std::size_t>(i)])
      EXPECT_NE(allowed.find(c), Cp437String::npos) << "line " << i + 1;
  }
}

TEST(Launcher, ShowsTheTitleFor1500MsThenRunsTheApplicationWithThreeParameters) {
  Directory here;
  here.addApplication("ZAREVA.PGM", "printf '%s|' \"$@\" > args.txt; exit 3");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(here.path());
  LaunchRun run;
  const int code = run.launch({here.path()}, {"COTES", "/M", "x y", "quatre"});
  std::filesystem::current_path(cwd);

  EXPECT_EQ(code, 0) << "whatever the application's exit code";
  EXPECT_EQ(here.read("args.txt"), "COTES|/M|x y|") << "three parameters, blanks inside one kept";
  EXPECT_EQ(run.msAtStart, 1500u);
  ASSERT_EQ(run.screenAtStart.size(), 25u);
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(run.screenAtStart[static_cast<std::size_t>(row - 1)], titleRow(row))
        << "row " << row << ": the last line is on row 25, no line break after it";
  EXPECT_EQ(screenRowText(run.screen, 25), "") << "one line break after the application";
}

TEST(Launcher, ParametersAsTheDosCommandLineGivesThem) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{}, {}},
      {{"/M"}, {"/M"}},
      {{"a", "b", "c", "d", "e"}, {"a", "b", "c"}},
      {{"", "b"}, {"b"}},
  };
  for (const auto& [given, passed] : cases) EXPECT_EQ(applicationParameters(given), passed);
}

TEST(Launcher, TheCurrentDirectoryComesBeforeTheLaunchersOwn) {
  Directory current, own;
  current.addApplication("zareva.pgm", "echo current > \"" + current.path() + "/ran\"");
  own.addApplication("ZAREVA.PGM", "echo own > \"" + own.path() + "/ran\"");
  LaunchRun run;
  run.launch({current.path(), own.path()}, {});
  EXPECT_EQ(current.read("ran"), "current\n") << "found in any case, as DOS names are";
  EXPECT_EQ(own.read("ran"), "");

  Directory empty;
  LaunchRun second;
  second.launch({empty.path(), own.path()}, {});
  EXPECT_EQ(own.read("ran"), "own\n");
}

TEST(Launcher, WithoutTheApplicationTheMessageGoesBelowTheTitle) {
  Directory empty;
  LaunchRun run;
  EXPECT_EQ(run.launch({empty.path()}, {"/M"}), 0);
  EXPECT_TRUE(run.screenAtStart.empty()) << "nothing was started";
  EXPECT_EQ(run.clock.elapsedMs(), 1500u);
  // Title on rows 1-25, then a line break (scroll), the message, a line break (scroll).
  EXPECT_EQ(screenRowText(run.screen, 24), "Impossible de trouver le fichier ZAREVA.PGM");
  EXPECT_EQ(screenRowText(run.screen, 25), "");
  EXPECT_EQ(screenRowText(run.screen, 23), titleRow(25));
}

TEST(Launcher, StartFailureMessages) {
  const std::vector<std::pair<ErrorCode, Cp437String>> cases = {
      {DOS_FILE_NOT_FOUND, "Impossible de trouver le fichier ZAREVA.PGM"},
      {DOS_TOO_MANY_FILES, "Trops de fichier ouverts."},
      {DOS_NOT_ENOUGH_MEMORY, "Place mémoire insuffisante."_cp},
      {DOS_ACCESS_DENIED, "Erreur 5"},
      {DOS_INVALID_FORMAT, "Erreur 11"},
  };
  for (const auto& [error, message] : cases) EXPECT_EQ(startFailureMessage(error), message) << error;

  Directory here;
  const std::string file = here.path() + "/ZAREVA.PGM";
  std::ofstream(file) << "not a program";
  chmod(file.c_str(), 0644);
  LaunchRun run;
  run.launch({here.path()}, {});
  EXPECT_EQ(screenRowText(run.screen, 24), "Erreur 5") << "a ZAREVA.PGM that may not be run";
}

}  // namespace
}  // namespace tv::launcher
