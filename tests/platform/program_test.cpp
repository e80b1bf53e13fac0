#include "platform/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_directory.h"

namespace tv {
namespace {

class ProgramTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& contents, mode_t mode) {
    const std::string path = scratch_.file(name);
    std::ofstream(path) << contents;
    chmod(path.c_str(), mode);
    return path;
  }
  TempDirectory scratch_{"tv-program"};
  const std::string& directory_ = scratch_.path();
};

TEST_F(ProgramTest, ExitCodesAndParametersPassThrough) {
  const std::string script = file("run.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args\"\nexit $1\n", 0755);
  int exitCode = -1;
  EXPECT_EQ(runProgram(script, {"7", "deux mots", "é"}, exitCode), OK);
  EXPECT_EQ(exitCode, 7);
  std::ifstream args(script + ".args");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(args), {}), "7|deux mots|é|");
  EXPECT_EQ(runProgram(script, {"0"}, exitCode), OK);
  EXPECT_EQ(exitCode, 0);
}

TEST_F(ProgramTest, SignalsBecomeExitCodes) {
  int exitCode = 0;
  EXPECT_EQ(runProgram("/bin/sh", {"-c", "kill -INT $$"}, exitCode), OK);
  EXPECT_EQ(exitCode, 255) << "Ctrl-C stands for Ctrl-Break";
  EXPECT_EQ(runProgram("/bin/sh", {"-c", "kill -TERM $$"}, exitCode), OK);
  EXPECT_EQ(exitCode, 128 + 15);
}

TEST_F(ProgramTest, FailuresToStartAreDosExecErrors) {
  const std::vector<std::pair<std::string, ErrorCode>> cases = {
      {directory_ + "/ABSENT.PGM", DOS_FILE_NOT_FOUND},
      {directory_ + "/nodir/ABSENT.PGM", DOS_FILE_NOT_FOUND},
      {file("plain.pgm", "#!/bin/sh\n", 0644), DOS_ACCESS_DENIED},
      {directory_, DOS_ACCESS_DENIED},
      {file("garbage.pgm", std::string("\x7f" "ELF garbage", 12), 0755), DOS_INVALID_FORMAT},
  };
  for (const auto& [path, error] : cases) {
    int exitCode = -1;
    EXPECT_EQ(runProgram(path, {}, exitCode), error) << path;
  }
}

TEST_F(ProgramTest, FindProgramTriesEachDirectoryInTurnAnyCase) {
  const std::string second = directory_ + "/second";
  std::filesystem::create_directory(second);
  std::ofstream(second + "/zareva.pgm") << "x";
  EXPECT_EQ(findProgram("ZAREVA.PGM", {directory_, second}), second + "/zareva.pgm");
  std::ofstream(directory_ + "/ZAREVA.PGM") << "x";
  EXPECT_EQ(findProgram("ZAREVA.PGM", {directory_, second}), directory_ + "/ZAREVA.PGM");
  EXPECT_EQ(findProgram("AUTRE.PGM", {directory_, second, ""}), std::nullopt);
  std::filesystem::create_directory(directory_ + "/DIR.PGM");
  EXPECT_EQ(findProgram("DIR.PGM", {directory_}), std::nullopt) << "a directory is no program";
  EXPECT_FALSE(executableDirectory().empty());
}

}  // namespace
}  // namespace tv
