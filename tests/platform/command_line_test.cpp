#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

using namespace tv::literals;

TEST(CommandLine, StockFileAndSwitches) {
  struct Case {
    std::vector<const char*> argv;
    std::optional<Cp437String> stockFile;
    bool m, d, h;
  } cases[] = {
      {{"ZAREVA.PGM"}, std::nullopt, false, false, false},
      {{"ZAREVA.PGM", "COTES"}, Cp437String("COTES"), false, false, false},
      {{"ZAREVA.PGM", "/M", "COTES"}, std::nullopt, true, false, false},  // a switch first: no file
      {{"ZAREVA.PGM", "cotes.brs", "/d", "/H"}, Cp437String("cotes.brs"), false, true, true},
      {{"ZAREVA.PGM", "C:\\DATA\\X", "/m"}, Cp437String("C:\\DATA\\X"), true, false, false},
      {{"ZAREVA.PGM", "/MD"}, std::nullopt, false, false, false},  // not a switch of ours
      {{"ZAREVA.PGM", "/"}, std::nullopt, false, false, false},
      {{"ZAREVA.PGM", "M", "D"}, Cp437String("M"), false, false, false},
  };
  for (const auto& c : cases) {
    CommandLine line(static_cast<int>(c.argv.size()), c.argv.data());
    std::string what = c.argv.size() > 1 ? c.argv[1] : "(none)";
    EXPECT_EQ(line.count(), c.argv.size() - 1) << what;
    EXPECT_EQ(line.stockFileParameter(), c.stockFile) << what;
    EXPECT_EQ(line.monochrome(), c.m) << what;
    EXPECT_EQ(line.noDriveProbing(), c.d) << what;
    EXPECT_EQ(line.printScreenLeftToSystem(), c.h) << what;
    EXPECT_EQ(line.hasSwitch('m'), c.m) << what;
  }
}

TEST(CommandLine, ParametersComeInCodePage437) {
  const char* argv[] = {"ZAREVA.PGM", "Société.BRS", "/M"};
  CommandLine line(3, argv);
  EXPECT_EQ(line.parameter(1), "Soci\x82t\x82.BRS");
  EXPECT_EQ(line.parameter(2), "/M");
  EXPECT_EQ(line.parameter(3), "");
  EXPECT_EQ(line.parameter(0), "");
}

TEST(DosNames, DefaultExtension) {
  struct Case {
    const char* name;
    const char* withBrs;
  } cases[] = {
      {"COTES", "COTES.BRS"},
      {"COTES.BRS", "COTES.BRS"},
      {"COTES.TXT", "COTES.TXT"},
      {"..\\DATA.BRS", "..\\DATA.BRS"},
      {"..\\DATA", "..\\DATA.BRS"},
      {"..\\..\\DATA", "..\\..\\DATA.BRS"},
      {"DATA.", "DATA..BRS"},  // the last character does not count
      {".\\DATA", ".\\DATA.BRS"},
      {"C:\\MY.DIR\\DATA", "C:\\MY.DIR\\DATA.BRS"},  // only the file name counts
      {"C:\\MY.DIR\\DATA.X", "C:\\MY.DIR\\DATA.X"},
      {"a/b.c/d", "a/b.c/d.BRS"},
      {"C:DATA", "C:DATA.BRS"},
      {"A..B", "A..B.BRS"},  // a ".." pair is skipped
      {"A...B", "A...B"},    // then ".B"
      {"", ".BRS"},
      {"X.Y.Z", "X.Y.Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(withDefaultExtension(c.name, "BRS"), c.withBrs) << c.name;
    EXPECT_EQ(hasExtension(c.name), std::string_view(c.name) == c.withBrs) << c.name;
  }
}

}  // namespace
}  // namespace tv
