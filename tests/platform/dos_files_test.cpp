#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/temp_directory.h"

namespace tv {
namespace {

using namespace tv::literals;
using TempDir = TempDirectory;

class DosFiles : public ::testing::Test {
 protected:
  DosFiles() {
    files.mapDrive('C', dir.path());
    files.setCurrentDrive('C');
  }

  // The whole content of a DOS file, or the error that stopped the reading.
  std::pair<ErrorCode, std::string> slurp(Cp437View path) {
    DosHandle h = 0;
    ErrorCode e = files.open(path, OpenMode::READ, h);
    if (e != OK) return {e, ""};
    std::string out(4096, '\0');
    std::size_t done = 0;
    e = files.read(h, out.data(), out.size(), done);
    out.resize(done);
    files.close(h);
    return {e, out};
  }

  ErrorCode writeFile(Cp437View path, const std::string& content) {
    DosHandle h = 0;
    ErrorCode e = files.create(path, h);
    if (e != OK) return e;
    std::size_t done = 0;
    e = files.write(h, content.data(), content.size(), done);
    ErrorCode c = files.close(h);
    return e != OK ? e : c;
  }

  std::vector<std::string> find(Cp437View pattern, std::uint8_t attributes) {
    std::vector<std::string> names;
    DosFindData data;
    for (ErrorCode e = files.findFirst(pattern, attributes, data); e == OK;
         e = files.findNext(data))
      names.push_back(toUtf8(data.name));
    return names;
  }

  TempDir dir;
  DosFileSystem files;
};

TEST_F(DosFiles, SpellingsOfOnePathReachTheSameHostFile) {
  dir.write("Data/Cotes.BRS", "quotes");
  const char* spellings[] = {
      "C:\\DATA\\COTES.BRS",
      "c:/data/cotes.brs",
      "\\Data\\Cotes.BRS",
      "DATA\\COTES.BRS",
      "\\data\\..\\DATA\\.\\cotes.brs",
      "C:\\..\\..\\DATA\\COTES.BRS",
      "C:\\\\DATA\\\\COTES.BRS",
  };
  for (const char* path : spellings) {
    auto [error, content] = slurp(asCp437(path));
    EXPECT_EQ(error, OK) << path;
    EXPECT_EQ(content, "quotes") << path;
  }
  EXPECT_EQ(files.hostPath("c:\\data\\cotes.brs"), dir / "Data/Cotes.BRS");
}

TEST_F(DosFiles, ExactSpellingWinsOverACaseInsensitiveMatch) {
  dir.write("a.txt", "lower");
  dir.write("A.TXT", "upper");
  EXPECT_EQ(slurp("A.TXT").second, "upper");
  EXPECT_EQ(slurp("a.txt").second, "lower");
  // Neither spelled as asked: the same one every time, whatever the directory order.
  dir.write("Cotes.brs", "mixed");
  dir.write("COTES.brs", "upper");
  EXPECT_EQ(slurp("cotes.BRS").second, "upper");
  EXPECT_EQ(files.hostPath("cotes.BRS"), dir / "COTES.brs");
}

TEST_F(DosFiles, AccentedNamesMatchInCodePage437WithoutRegardToCase) {
  dir.write("Société.brs", "x");
  EXPECT_EQ(slurp("SOCIÉTÉ.BRS"_cp).first, OK);
  EXPECT_EQ(slurp("société.BRS"_cp).first, OK);
  EXPECT_EQ(find("*.BRS", 0), std::vector<std::string>{"Société.brs"});
}

TEST_F(DosFiles, DotDotNeverLeavesTheDriveRoot) {
  dir.mkdir("Data/Sub");
  ASSERT_EQ(files.changeDirectory("\\DATA\\SUB"), OK);
  EXPECT_EQ(files.currentDirectory('C'), "\\Data\\Sub");
  EXPECT_EQ(files.fullPath("..\\..\\..\\X.BRS"), "C:\\X.BRS");
  EXPECT_EQ(files.fullPath("..\\Y.BRS"), "C:\\Data\\Y.BRS");
  EXPECT_EQ(files.hostPath("..\\..\\..\\..\\etc\\passwd"), dir / "etc/passwd");
  ASSERT_EQ(files.changeDirectory("..\\..\\..\\.."), OK);
  EXPECT_EQ(files.currentDirectory('C'), "\\");
  EXPECT_EQ(files.fullPath("d:x"), "D:\\x");
}

TEST_F(DosFiles, ErrorsBecomeDosErrorNumbers) {
  dir.write("Data/File.dat", "1234");
  dir.write("Data/Full/Inner.dat", "x");
  dir.write("Ro.dat", "keep");
  dir.mkdir("Empty");
  ASSERT_EQ(files.setAttributes("RO.DAT", ATTR_READ_ONLY), OK);
  TempDir other;
  files.mapDrive('D', other.path());
  DosHandle h = 0;
  struct Case {
    const char* what;
    ErrorCode got;
    ErrorCode want;
  } cases[] = {
      {"open missing file", files.open("DATA\\NONE.DAT", OpenMode::READ, h), DOS_FILE_NOT_FOUND},
      {"open in missing dir", files.open("NODIR\\FILE.DAT", OpenMode::READ, h), DOS_PATH_NOT_FOUND},
      {"file used as dir", files.open("DATA\\FILE.DAT\\X", OpenMode::READ, h), DOS_PATH_NOT_FOUND},
      {"open a directory", files.open("DATA", OpenMode::READ, h), DOS_ACCESS_DENIED},
      {"unmapped drive", files.open("Q:\\X.DAT", OpenMode::READ, h), DOS_INVALID_DRIVE},
      {"read-only for writing", files.open("RO.DAT", OpenMode::READ_WRITE, h), DOS_ACCESS_DENIED},
      {"create over read-only", files.create("RO.DAT", h), DOS_ACCESS_DENIED},
      {"create over directory", files.create("DATA", h), DOS_ACCESS_DENIED},
      {"create in missing dir", files.create("NODIR\\F.DAT", h), DOS_PATH_NOT_FOUND},
      {"remove read-only", files.remove("RO.DAT"), DOS_ACCESS_DENIED},
      {"remove a directory", files.remove("DATA"), DOS_ACCESS_DENIED},
      {"remove missing", files.remove("NONE.DAT"), DOS_FILE_NOT_FOUND},
      {"rename onto existing", files.rename("DATA\\FILE.DAT", "RO.DAT"), DOS_ACCESS_DENIED},
      {"rename across drives", files.rename("DATA\\FILE.DAT", "D:\\FILE.DAT"), DOS_NOT_SAME_DEVICE},
      {"rename missing", files.rename("NONE.DAT", "X.DAT"), DOS_FILE_NOT_FOUND},
      {"mkdir existing", files.makeDirectory("DATA"), DOS_ACCESS_DENIED},
      {"rmdir not empty", files.removeDirectory("DATA\\FULL"), DOS_ACCESS_DENIED},
      {"rmdir a file", files.removeDirectory("RO.DAT"), DOS_PATH_NOT_FOUND},
      {"chdir missing", files.changeDirectory("NODIR"), DOS_PATH_NOT_FOUND},
      {"chdir to a file", files.changeDirectory("RO.DAT"), DOS_PATH_NOT_FOUND},
      {"wildcard open", files.open("*.DAT", OpenMode::READ, h), DOS_FILE_NOT_FOUND},
      {"attributes missing",
       [&] {
         std::uint8_t a;
         return files.getAttributes("NONE", a);
       }(),
       DOS_FILE_NOT_FOUND},
      {"read bad handle",
       [&] {
         char b;
         std::size_t d;
         return files.read(77, &b, 1, d);
       }(),
       DOS_INVALID_HANDLE},
      {"close bad handle", files.close(77), DOS_INVALID_HANDLE},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(dir.read("Ro.dat"), "keep");
  EXPECT_EQ(dir.read("Data/File.dat"), "1234");

  ASSERT_EQ(files.changeDirectory("EMPTY"), OK);
  EXPECT_EQ(files.removeDirectory("\\EMPTY"), DOS_CURRENT_DIRECTORY);
  ASSERT_EQ(files.changeDirectory("\\"), OK);
  EXPECT_EQ(files.removeDirectory("\\EMPTY"), OK);
}

TEST_F(DosFiles, TooManyOpenFilesIsDosError4) {
  dir.write("F.DAT", "x");
  auto openUntilRefused = [&] {
    rlimit limit{32, 32};
    setrlimit(RLIMIT_NOFILE, &limit);
    ErrorCode e = OK;
    for (int i = 0; i < 64 && e == OK; ++i) {
      DosHandle h = 0;
      e = files.open("F.DAT", OpenMode::READ, h);
    }
    _exit(e);
  };
  EXPECT_EXIT(openUntilRefused(), ::testing::ExitedWithCode(DOS_TOO_MANY_FILES), "");
}

TEST_F(DosFiles, HandlesAreSmallAndReused) {
  dir.write("A.DAT", "abcdef");
  DosHandle a = 0, b = 0;
  ASSERT_EQ(files.open("A.DAT", OpenMode::READ, a), OK);
  ASSERT_EQ(files.open("A.DAT", OpenMode::READ, b), OK);
  EXPECT_GT(a, 0);
  EXPECT_LT(a, 32);
  EXPECT_NE(a, b);
  ASSERT_EQ(files.close(a), OK);
  DosHandle c = 0;
  ASSERT_EQ(files.open("A.DAT", OpenMode::READ, c), OK);
  EXPECT_EQ(c, a);

  std::uint32_t position = 0, size = 0;
  ASSERT_EQ(files.seek(c, -2, SeekFrom::END, position), OK);
  EXPECT_EQ(position, 4u);
  char buffer[8];
  std::size_t done = 0;
  EXPECT_EQ(files.read(c, buffer, sizeof buffer, done), OK);  // short read is no error
  EXPECT_EQ(std::string(buffer, done), "ef");
  EXPECT_EQ(files.fileSize(c, size), OK);
  EXPECT_EQ(size, 6u);
  files.close(b);
  files.close(c);
}

TEST_F(DosFiles, CreateTruncatesAndWritesReachTheHost) {
  dir.write("Out.dat", "old contents");
  ASSERT_EQ(writeFile("OUT.DAT", "new"), OK);
  EXPECT_EQ(dir.read("Out.dat"), "new");
  ASSERT_EQ(writeFile("Fresh.dat", "made"), OK);  // a new name keeps the spelling given
  EXPECT_EQ(dir.read("Fresh.dat"), "made");

  // A write of nothing ends the file at the pointer, as DOS does.
  DosHandle h = 0;
  ASSERT_EQ(files.open("FRESH.DAT", OpenMode::READ_WRITE, h), OK);
  std::uint32_t position = 0;
  std::size_t done = 0;
  ASSERT_EQ(files.seek(h, 2, SeekFrom::START, position), OK);
  ASSERT_EQ(files.write(h, "", 0, done), OK);
  files.close(h);
  EXPECT_EQ(dir.read("Fresh.dat"), "ma");

  // A handle does only what it was opened for.
  char byte = 0;
  ASSERT_EQ(files.open("FRESH.DAT", OpenMode::WRITE, h), OK);
  EXPECT_EQ(files.read(h, &byte, 1, done), DOS_ACCESS_DENIED);
  files.close(h);
  ASSERT_EQ(files.open("FRESH.DAT", OpenMode::READ, h), OK);
  EXPECT_EQ(files.write(h, "x", 1, done), DOS_ACCESS_DENIED);
  EXPECT_EQ(files.write(h, "", 0, done), DOS_ACCESS_DENIED);
  files.close(h);
  EXPECT_EQ(dir.read("Fresh.dat"), "ma");
}

TEST_F(DosFiles, RenameCanChangeTheCaseOfAName) {
  dir.write("cotes.brs", "x");
  ASSERT_EQ(files.rename("cotes.brs", "COTES.BRS"), OK);
  EXPECT_TRUE(std::filesystem::exists(dir / "COTES.BRS"));
  EXPECT_FALSE(std::filesystem::exists(dir / "cotes.brs"));
}

TEST_F(DosFiles, AttributesAsDosReportsThem) {
  dir.write("Data/F.dat", "x");
  dir.write(".hidden", "x");
  std::uint8_t a = 0;
  ASSERT_EQ(files.getAttributes("DATA", a), OK);
  EXPECT_EQ(a, ATTR_DIRECTORY);  // exactly 0x10: the file selector relies on it
  ASSERT_EQ(files.getAttributes("DATA\\F.DAT", a), OK);
  EXPECT_EQ(a, ATTR_ARCHIVE);
  ASSERT_EQ(files.setAttributes("DATA\\F.DAT", ATTR_READ_ONLY), OK);
  ASSERT_EQ(files.getAttributes("DATA\\F.DAT", a), OK);
  EXPECT_EQ(a, ATTR_ARCHIVE | ATTR_READ_ONLY);
  ASSERT_EQ(files.setAttributes("DATA\\F.DAT", 0), OK);
  DosHandle h = 0;
  EXPECT_EQ(files.open("DATA\\F.DAT", OpenMode::WRITE, h), OK);
  files.close(h);
  ASSERT_EQ(files.getAttributes(".HIDDEN", a), OK);
  EXPECT_EQ(a, ATTR_ARCHIVE | ATTR_HIDDEN);
  EXPECT_TRUE(files.exists("data\\f.dat"));
  EXPECT_TRUE(files.exists("DATA"));
  EXPECT_FALSE(files.exists("DATA\\G.DAT"));
}

TEST_F(DosFiles, FindFollowsTheDosPatternAndAttributeRules) {
  dir.write("COTES.BRS", "1");
  dir.write("autre.brs", "22");
  dir.write("Notes.txt", "x");
  dir.write("README", "x");
  dir.write("A.B.BRS", "x");
  dir.write(".cache", "x");
  dir.mkdir("Archive.brs");
  dir.mkdir("Sub");
  struct Case {
    const char* pattern;
    std::uint8_t attributes;
    std::vector<std::string> want;
  } cases[] = {
      {"*.BRS", 0, {"A.B.BRS", "COTES.BRS", "autre.brs"}},
      {"*.BRS", ATTR_DIRECTORY, {"A.B.BRS", "Archive.brs", "COTES.BRS", "autre.brs"}},
      {"C:\\*.*", 0, {"A.B.BRS", "COTES.BRS", "Notes.txt", "README", "autre.brs"}},
      {"*.*",
       ATTR_DIRECTORY | ATTR_HIDDEN,
       {".cache", "A.B.BRS", "Archive.brs", "COTES.BRS", "Notes.txt", "README", "Sub",
        "autre.brs"}},
      {"*.", ATTR_DIRECTORY, {"README", "Sub"}},  // names without an extension
      {"?OTES.*", 0, {"COTES.BRS", "Notes.txt"}},
      {"COTES?.BRS", 0, {"COTES.BRS"}},  // a trailing ? may match nothing
      {"cotes.brs", 0, {"COTES.BRS"}},
      {"*.B?S", 0, {"A.B.BRS", "COTES.BRS", "autre.brs"}},
      {"SUB", 0, {}},
      {"SUB", ATTR_DIRECTORY, {"Sub"}},
      {"*.*", ATTR_VOLUME, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(find(asCp437(c.pattern), c.attributes), c.want) << c.pattern;

  DosFindData data;
  ASSERT_EQ(files.findFirst("AUTRE.BRS", 0, data), OK);
  EXPECT_EQ(data.size, 2u);
  EXPECT_EQ(data.attributes, ATTR_ARCHIVE);
  EXPECT_GE(data.dosDate >> 9, 40);  // a year after 2020
  EXPECT_EQ(files.findNext(data), DOS_NO_MORE_FILES);
  EXPECT_EQ(files.findFirst("*.XYZ", 0, data), DOS_NO_MORE_FILES);
  EXPECT_EQ(files.findFirst("NONE.XYZ", 0, data), DOS_FILE_NOT_FOUND);
  EXPECT_EQ(files.findFirst("NODIR\\*.*", 0, data), DOS_PATH_NOT_FOUND);
}

TEST_F(DosFiles, SubdirectoriesListDotAndDotDotFirst) {
  dir.write("Sub/X.BRS", "x");
  dir.mkdir("Sub/Deeper");
  EXPECT_EQ(find("SUB\\*.*", ATTR_DIRECTORY),
            (std::vector<std::string>{".", "..", "Deeper", "X.BRS"}));
  EXPECT_EQ(find("SUB\\*.*", 0), std::vector<std::string>{"X.BRS"});
  EXPECT_EQ(find("SUB\\*.BRS", ATTR_DIRECTORY), std::vector<std::string>{"X.BRS"});
  EXPECT_EQ(find("*.*", ATTR_DIRECTORY), std::vector<std::string>{"Sub"});  // none at a root
}

TEST_F(DosFiles, ChangeDirectoryWithADriveLetterSelectsThatDrive) {
  TempDir other;
  other.mkdir("Work");
  files.mapDrive('d', other.path());
  EXPECT_TRUE(files.driveExists('D'));
  EXPECT_EQ(files.drives(), (std::vector<char>{'C', 'D'}));
  ASSERT_EQ(files.changeDirectory("D:\\WORK"), OK);
  EXPECT_EQ(files.currentDrive(), 'D');
  EXPECT_EQ(files.currentDirectory('D'), "\\Work");
  EXPECT_EQ(files.fullPath("X.BRS"), "D:\\Work\\X.BRS");
  ASSERT_EQ(files.changeDirectory("C:"), OK);  // a bare drive keeps its directory
  EXPECT_EQ(files.currentDrive(), 'C');
  ASSERT_EQ(files.changeDirectory("D:"), OK);
  EXPECT_EQ(files.fullPath("X.BRS"), "D:\\Work\\X.BRS");
  EXPECT_EQ(files.changeDirectory("Q:"), DOS_INVALID_DRIVE);
  EXPECT_EQ(files.currentDrive(), 'D');
}

TEST_F(DosFiles, DosPathOfAHostPathUsesTheClosestDrive) {
  dir.write("Data/Cotes.BRS", "x");
  files.mapDrive('Z', "/");
  EXPECT_EQ(files.dosPathOf(dir / "Data/Cotes.BRS"), "C:\\Data\\Cotes.BRS");
  EXPECT_EQ(files.dosPathOf(dir.path()), "C:\\");
  EXPECT_EQ(files.dosPathOf("/usr/../etc/hosts"), "Z:\\etc\\hosts");
  EXPECT_EQ(files.hostPath("Z:\\ETC\\hosts"), "/etc/hosts");
  EXPECT_EQ(files.dosPathOf("/no-such-dir/ÿ"), Cp437String("Z:\\no-such-dir\\") + '\x98');
  DosFileSystem plain;
  plain.mapDrive('C', dir.path());
  EXPECT_EQ(plain.dosPathOf("/etc/hosts"), std::nullopt);
  EXPECT_EQ(plain.dosPathOf(dir / "../elsewhere"), std::nullopt);
  // What dosPathOf gives, open understands.
  auto dos = files.dosPathOf(dir / "Data/Cotes.BRS");
  ASSERT_TRUE(dos);
  EXPECT_EQ(slurp(*dos).first, OK);
}

TEST_F(DosFiles, InjectedFaultHitsTheNthCallOnly) {
  DosHandle h = 0;
  ASSERT_EQ(files.create("OUT.DAT", h), OK);
  files.injectFault(FileOp::WRITE, 2, DOS_DISK_FULL);
  std::size_t done = 0;
  EXPECT_EQ(files.write(h, "ab", 2, done), OK);
  EXPECT_EQ(files.write(h, "cd", 2, done), DOS_DISK_FULL);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(files.write(h, "ef", 2, done), OK);
  files.close(h);
  EXPECT_EQ(dir.read("OUT.DAT"), "abef");

  files.injectFault(FileOp::OPEN, 1, DOS_ACCESS_DENIED);
  files.injectFault(FileOp::OPEN, 3, DOS_TOO_MANY_FILES);
  EXPECT_EQ(files.open("OUT.DAT", OpenMode::READ, h), DOS_ACCESS_DENIED);
  EXPECT_EQ(h, 0);
  ASSERT_EQ(files.open("OUT.DAT", OpenMode::READ, h), OK);
  files.close(h);
  EXPECT_EQ(files.open("OUT.DAT", OpenMode::READ, h), DOS_TOO_MANY_FILES);
  files.injectFault(FileOp::READ, 1, DOS_READ_FAULT);
  files.clearFaults();
  EXPECT_EQ(slurp("OUT.DAT").first, OK);
}

// What the program sees of a write-protect fault, by the answer given to the handler.
TEST_F(DosFiles, CriticalErrorAnswersDecideWhatTheCallerSees) {
  struct Case {
    const char* what;
    bool hook;
    std::vector<CriticalAnswer> answers;
    ErrorCode want;
    std::size_t wantDone;
    std::string wantFile;
  } cases[] = {
      {"no handler", false, {}, DOS_WRITE_PROTECTED, 0, "ab"},
      {"retry", true, {CriticalAnswer::RETRY}, OK, 2, "abcd"},
      {"ignore", true, {CriticalAnswer::IGNORE}, OK, 0, "ab"},
      {"abandon", true, {CriticalAnswer::ABANDON}, ERR_ABANDONED, 0, "ab"},
  };
  for (const auto& c : cases) {
    DosFileSystem fs;
    fs.mapDrive('C', dir.path());
    std::vector<CriticalError> seen;
    std::size_t next = 0;
    if (c.hook)
      fs.setCriticalErrorHook([&](const CriticalError& e) {
        seen.push_back(e);
        return c.answers[next++];
      });
    DosHandle h = 0;
    ASSERT_EQ(fs.create("C:\\OUT.DAT", h), OK);
    std::size_t done = 0;
    ASSERT_EQ(fs.write(h, "ab", 2, done), OK);
    fs.injectFault(FileOp::WRITE, 1, DOS_WRITE_PROTECTED);
    EXPECT_EQ(fs.write(h, "cd", 2, done), c.want) << c.what;
    EXPECT_EQ(done, c.wantDone) << c.what;
    fs.close(h);
    EXPECT_EQ(dir.read("OUT.DAT"), c.wantFile) << c.what;
    ASSERT_EQ(seen.size(), c.answers.size()) << c.what;
    for (const auto& e : seen) {
      EXPECT_EQ(e.drive, 'C');
      EXPECT_TRUE(e.writing);
      EXPECT_EQ(e.criticalCode(), 0);  // "write protected"
    }
  }
}

TEST_F(DosFiles, IgnoringCannotMakeAHandleOutOfAFault) {
  std::vector<CriticalError> seen;
  files.setCriticalErrorHook([&](const CriticalError& e) {
    seen.push_back(e);
    return CriticalAnswer::IGNORE;
  });
  files.injectFault(FileOp::CREATE, 1, DOS_WRITE_PROTECTED);
  DosHandle h = 7;
  EXPECT_EQ(files.create("NEW.DAT", h), DOS_WRITE_PROTECTED);
  EXPECT_EQ(h, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "NEW.DAT"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].writing);
  // Where nothing is handed back, ignoring is success, as DOS reports it.
  dir.write("OLD.DAT", "x");
  files.injectFault(FileOp::REMOVE, 1, DOS_WRITE_PROTECTED);
  EXPECT_EQ(files.remove("OLD.DAT"), OK);
  EXPECT_TRUE(std::filesystem::exists(dir / "OLD.DAT"));
}

TEST_F(DosFiles, RetryRepeatsUntilTheMediumAnswers) {
  // An unmounted medium: the drive's directory is not there until the third try.
  std::string mount = dir / "usb";
  files.mapDrive('A', mount);
  int asked = 0;
  files.setCriticalErrorHook([&](const CriticalError& e) {
    EXPECT_EQ(e.drive, 'A');
    EXPECT_FALSE(e.writing);
    EXPECT_EQ(e.dosError, DOS_DRIVE_NOT_READY);
    if (++asked == 2) {
      std::filesystem::create_directories(mount);
      std::ofstream(mount + "/COTES.BRS") << "ok";
    }
    return CriticalAnswer::RETRY;
  });
  EXPECT_EQ(slurp("A:\\COTES.BRS"), (std::pair<ErrorCode, std::string>{OK, "ok"}));
  EXPECT_EQ(asked, 2);
}

TEST_F(DosFiles, EmptyDisketteDriveIsNotReady) {
  std::vector<char> drivesAsked;
  files.setCriticalErrorHook([&](const CriticalError& e) {
    drivesAsked.push_back(e.drive);
    return CriticalAnswer::ABANDON;
  });
  EXPECT_EQ(files.setCurrentDrive('B'), OK);
  EXPECT_EQ(files.changeDirectory("A:"), ERR_ABANDONED);
  EXPECT_EQ(files.currentDrive(), 'B');
  DosFindData data;
  EXPECT_EQ(files.findFirst("B:\\*.BRS", 0, data), ERR_ABANDONED);
  std::uint64_t bytes = 0;
  EXPECT_EQ(files.freeSpace('A', bytes), ERR_ABANDONED);
  EXPECT_EQ(drivesAsked, (std::vector<char>{'A', 'B', 'A'}));
  EXPECT_FALSE(files.exists("A:\\COTES.BRS"));  // a probe asks nobody
  EXPECT_EQ(drivesAsked.size(), 3u);
  // Ignoring cannot make a listing out of nothing.
  files.setCriticalErrorHook([](const CriticalError&) { return CriticalAnswer::IGNORE; });
  EXPECT_EQ(files.findFirst("A:\\*.BRS", 0, data), DOS_DRIVE_NOT_READY);
  EXPECT_EQ(files.freeSpace('Q', bytes), DOS_INVALID_DRIVE);
  EXPECT_EQ(files.freeSpace('C', bytes), OK);
  EXPECT_GT(bytes, 0u);
}

TEST_F(DosFiles, OperationsAreCounted) {
  dir.write("A.DAT", std::string(100, 'x'));
  files.resetOperationCounts();
  DosHandle h = 0;
  ASSERT_EQ(files.open("A.DAT", OpenMode::READ, h), OK);
  char buffer[10];
  std::size_t done = 0;
  for (int i = 0; i < 3; ++i) files.read(h, buffer, sizeof buffer, done);
  std::uint32_t position = 0;
  files.seek(h, 0, SeekFrom::START, position);
  files.close(h);
  EXPECT_EQ(files.operationCount(FileOp::OPEN), 1u);
  EXPECT_EQ(files.operationCount(FileOp::READ), 3u);
  EXPECT_EQ(files.operationCount(FileOp::SEEK), 1u);
  EXPECT_EQ(files.operationCount(FileOp::CLOSE), 1u);
  EXPECT_EQ(files.operationCount(FileOp::WRITE), 0u);
  files.resetOperationCounts();
  EXPECT_EQ(files.operationCount(FileOp::READ), 0u);
}

// Drive C: is one directory of a temporary tree; beside it lies "outside", which no DOS path
// may reach, whatever the links inside the drive say.
class DosFilesLinks : public ::testing::Test {
 protected:
  DosFilesLinks() {
    top.write("outside/secret.txt", "secret");
    top.mkdir("outside/sub");
    top.write("drive/Data/Cotes.brs", "quotes");
    link(top / "outside", "Out");
    link("../outside", "OutRel");
    link(top / "outside/secret.txt", "Secret.lnk");
    link("../outside/secret.txt", "SecretRel.lnk");
    link("Hop", "Chain");
    link("OutRel", "Hop");
    link("../..", "Data/Up");
    link("../../drive", "Data/StepOut");
    link(top / "drive/Data", "Inside");
    link("../Data/Cotes.brs", "Data/Back.brs");
    link("Hop2", "InChain");
    link("Data", "Hop2");
    link("Loop", "Loop");
    files.mapDrive('C', top / "drive");
    files.setCurrentDrive('C');
  }

  void link(const std::string& target, const std::string& name) {
    std::filesystem::create_symlink(target, top / ("drive/" + name));
  }

  std::pair<ErrorCode, std::string> slurp(Cp437View path) {
    DosHandle h = 0;
    ErrorCode e = files.open(path, OpenMode::READ, h);
    if (e != OK) return {e, ""};
    std::string out(64, '\0');
    std::size_t done = 0;
    e = files.read(h, out.data(), out.size(), done);
    out.resize(done);
    files.close(h);
    return {e, out};
  }

  std::vector<std::string> find(Cp437View pattern, std::uint8_t attributes) {
    std::vector<std::string> names;
    DosFindData data;
    for (ErrorCode e = files.findFirst(pattern, attributes, data); e == OK;
         e = files.findNext(data))
      names.push_back(toUtf8(data.name));
    return names;
  }

  std::vector<std::string> outsideNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(top / "outside"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDirectory top;
  DosFileSystem files;
};

TEST_F(DosFilesLinks, LinksLeadingOutOfTheDriveAreRefusedWhereverTheyStand) {
  struct Case {
    const char* path;
    ErrorCode want;
    const char* content;
  } cases[] = {
      {"OUT\\SECRET.TXT", DOS_ACCESS_DENIED, ""},         // directory, absolute target
      {"OUTREL\\secret.txt", DOS_ACCESS_DENIED, ""},      // directory, relative target
      {"SECRET.LNK", DOS_ACCESS_DENIED, ""},              // the file itself, absolute
      {"SECRETREL.LNK", DOS_ACCESS_DENIED, ""},           // the file itself, relative
      {"CHAIN\\SECRET.TXT", DOS_ACCESS_DENIED, ""},       // inside, inside, then out
      {"DATA\\UP\\OUTSIDE\\SECRET.TXT", DOS_ACCESS_DENIED, ""},  // ".." in a target
      // Out of the drive and back in is still out, as the kernel's own check has it.
      {"DATA\\STEPOUT\\DATA\\COTES.BRS", DOS_ACCESS_DENIED, ""},
      {"INSIDE\\COTES.BRS", OK, "quotes"},  // absolute, to inside
      {"inside\\cotes.BRS", OK, "quotes"},  // any case, before the link and after it
      {"DATA\\BACK.BRS", OK, "quotes"},     // relative with "..", staying inside
      {"INCHAIN\\COTES.BRS", OK, "quotes"},
      // ".." is folded on the DOS path before any name is looked up: this is C:\DATA\COTES.BRS
      // and OUT is never followed, so no ".." after a link can climb out through it.
      {"OUT\\..\\DATA\\COTES.BRS", OK, "quotes"},
      {"C:\\LOOP", DOS_PATH_NOT_FOUND, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(slurp(asCp437(c.path)), (std::pair<ErrorCode, std::string>{c.want, c.content}))
        << c.path;
    std::uint8_t attributes = 0;
    EXPECT_EQ(files.getAttributes(asCp437(c.path), attributes), c.want) << c.path;
    EXPECT_EQ(files.exists(asCp437(c.path)), c.want == OK) << c.path;
    EXPECT_EQ(files.hostPath(asCp437(c.path)).has_value(), c.want != DOS_ACCESS_DENIED) << c.path;
  }
}

TEST_F(DosFilesLinks, NoOperationReachesOutThroughALink) {
  DosHandle h = 0;
  std::uint8_t attributes = 0;
  DosFindData data;
  struct Case {
    const char* what;
    ErrorCode got;
  } cases[] = {
      {"create in", files.create("C:\\OUT\\CREATED3.TXT", h)},
      {"create over", files.create("C:\\SECRET.LNK", h)},
      {"open for writing", files.open("SECRETREL.LNK", OpenMode::READ_WRITE, h)},
      {"remove in", files.remove("OUT\\SECRET.TXT")},
      {"remove the link", files.remove("SECRET.LNK")},
      {"rename from", files.rename("OUT\\SECRET.TXT", "GOT.TXT")},
      {"rename to", files.rename("DATA\\COTES.BRS", "OUTREL\\COTES.BRS")},
      {"get attributes", files.getAttributes("OUT\\SUB", attributes)},
      {"set attributes", files.setAttributes("SECRET.LNK", ATTR_READ_ONLY)},
      {"make directory", files.makeDirectory("OUT\\NEWDIR")},
      {"remove directory", files.removeDirectory("OUT\\SUB")},
      {"change directory", files.changeDirectory("CHAIN")},
      {"find in", files.findFirst("OUT\\*.*", ATTR_DIRECTORY, data)},
      {"find below", files.findFirst("C:\\DATA\\UP\\OUTSIDE\\*.*", 0, data)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, DOS_ACCESS_DENIED) << c.what;
  EXPECT_EQ(h, 0);
  EXPECT_EQ(outsideNames(), (std::vector<std::string>{"secret.txt", "sub"}));
  EXPECT_EQ(top.read("outside/secret.txt"), "secret");
  struct stat st {};
  ASSERT_EQ(::stat((top / "outside/secret.txt").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_TRUE(std::filesystem::is_symlink(top / "drive/Secret.lnk"));
  EXPECT_EQ(top.read("drive/Data/Cotes.brs"), "quotes");
  EXPECT_EQ(files.currentDirectory('C'), "\\");
}

TEST_F(DosFilesLinks, ListingsShowOnlyLinksThatStayOnTheDrive) {
  EXPECT_EQ(find("*.*", ATTR_DIRECTORY),
            (std::vector<std::string>{"Data", "Hop2", "InChain", "Inside"}));
  EXPECT_EQ(find("DATA\\*.*", ATTR_DIRECTORY),
            (std::vector<std::string>{".", "..", "Back.brs", "Cotes.brs"}));
  DosFindData data;
  ASSERT_EQ(files.findFirst("DATA\\BACK.BRS", 0, data), OK);
  EXPECT_EQ(data.size, 6u);  // what the link leads to
  EXPECT_EQ(data.attributes, ATTR_ARCHIVE);
  // What the file selector does: into a linked directory, and on from there.
  ASSERT_EQ(files.changeDirectory("INSIDE"), OK);
  EXPECT_EQ(files.currentDirectory('C'), "\\Inside");
  EXPECT_EQ(find("*.BRS", 0), (std::vector<std::string>{"Back.brs", "Cotes.brs"}));
  EXPECT_EQ(files.changeDirectory("UP"), DOS_ACCESS_DENIED);
  EXPECT_EQ(files.currentDirectory('C'), "\\Inside");
}

TEST_F(DosFilesLinks, LinksMadeOrChangedThroughAnInsideLinkStayInside) {
  // A new file through a link to inside lands where the link leads.
  DosHandle h = 0;
  ASSERT_EQ(files.create("INSIDE\\NEW.BRS", h), OK);
  files.close(h);
  EXPECT_TRUE(std::filesystem::exists(top / "drive/Data/NEW.BRS"));
  // Removing or renaming a link acts on the link, never on what it points to.
  ASSERT_EQ(files.rename("DATA\\BACK.BRS", "DATA\\AGAIN.BRS"), OK);
  EXPECT_TRUE(std::filesystem::is_symlink(top / "drive/Data/AGAIN.BRS"));
  ASSERT_EQ(files.remove("DATA\\AGAIN.BRS"), OK);
  EXPECT_EQ(top.read("drive/Data/Cotes.brs"), "quotes");
}

// A drive mapped to the host's root ("C = /" in [drives]): nothing lies outside, and absolute links (in
// /tmp, say) and more ".." than there are directories work as on the host.
TEST_F(DosFilesLinks, OnTheHostRootEveryLinkIsInside) {
  DosFileSystem host;
  host.mapDrive('C', "/");
  std::string climb;
  for (char c : top.path())
    if (c == '/') climb += "../";
  std::filesystem::create_symlink("../../../../../../" + climb + top.path().substr(1) +
                                      "/outside/secret.txt",
                                  top / "drive/Data/Far.lnk");
  for (const char* name : {"drive/Secret.lnk", "drive/SecretRel.lnk", "drive/Out/secret.txt",
                           "drive/Data/Far.lnk"}) {
    auto dos = host.dosPathOf(top / name);
    ASSERT_TRUE(dos) << name;
    DosHandle h = 0;
    ASSERT_EQ(host.open(*dos, OpenMode::READ, h), OK) << name;
    host.close(h);
  }
  DosFindData data;
  EXPECT_EQ(host.findFirst(*host.dosPathOf(top / "drive/Out/*.*"), 0, data), OK);
  EXPECT_EQ(data.name, "secret.txt");
}

TEST_F(DosFiles, ARootReplacedUnderItsNameIsTheNewOne) {
  TempDir media;
  media.write("usb/COTES.BRS", "first");
  files.mapDrive('A', media / "usb");
  DosHandle kept = 0;  // an open file keeps the drive's root at hand
  ASSERT_EQ(files.open("A:\\COTES.BRS", OpenMode::READ, kept), OK);
  std::filesystem::rename(media / "usb", media / "old");
  media.write("usb/COTES.BRS", "second");
  EXPECT_EQ(slurp("A:\\COTES.BRS"), (std::pair<ErrorCode, std::string>{OK, "second"}));
  std::filesystem::remove_all(media / "usb");
  DosHandle h = 0;
  EXPECT_EQ(files.open("A:\\COTES.BRS", OpenMode::READ, h), DOS_DRIVE_NOT_READY);
  files.close(kept);
}

// A FIFO or a device is no DOS file: refused at once, never waited on (a FIFO without a
// writer would block an open, /dev/zero would be read forever).
TEST_F(DosFiles, OnlyRegularFilesOpen) {
  auto refuseFifo = [&] {
    alarm(5);  // a blocked open ends the child: the test fails instead of hanging
    std::string fifo = dir / "QUOTES.BRS";
    if (::mkfifo(fifo.c_str(), 0666) != 0) _exit(90);
    DosHandle h = 0;
    int bad = 0;
    if (files.open("QUOTES.BRS", OpenMode::READ, h) != DOS_ACCESS_DENIED) bad |= 1;
    if (files.open("quotes.brs", OpenMode::WRITE, h) != DOS_ACCESS_DENIED) bad |= 2;
    if (files.create("QUOTES.BRS", h) != DOS_ACCESS_DENIED) bad |= 4;
    struct stat st {};
    if (::stat(fifo.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) bad |= 8;
    _exit(bad);
  };
  EXPECT_EXIT(refuseFifo(), ::testing::ExitedWithCode(0), "");

  files.mapDrive('D', "/dev");
  DosHandle h = 0;
  EXPECT_EQ(files.open("D:\\ZERO", OpenMode::READ, h), DOS_ACCESS_DENIED);
  EXPECT_EQ(files.open("D:\\zero", OpenMode::READ, h), DOS_ACCESS_DENIED);
  EXPECT_EQ(files.open("D:\\NULL", OpenMode::READ_WRITE, h), DOS_ACCESS_DENIED);
  EXPECT_EQ(files.create("D:\\NULL", h), DOS_ACCESS_DENIED);
  EXPECT_EQ(h, 0);
}

TEST(DosFilesStart, DriveCIsTheStartDirectory) {
  TempDir dir;
  dir.write("Here.dat", "x");
  auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  DosFileSystem files;
  std::filesystem::current_path(saved);
  EXPECT_EQ(files.currentDrive(), 'C');
  EXPECT_EQ(files.drives(), std::vector<char>{'C'});
  EXPECT_TRUE(files.exists("C:\\HERE.DAT"));
}

}  // namespace
}  // namespace tv
