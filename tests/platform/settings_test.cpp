/*
 * Checks how settings are built up from the defaults compiled into the executable, an INI file
 * laid over them, and the search that picks the file. Most tests write INI text into a temporary
 * directory, load it, then compare both the resulting record and the French warnings, since a
 * refused value has to leave its default and say so. Environment variables reach the loader
 * through a lookup function, so the tests leave the real environment alone. One test patches a
 * copy of this very executable and runs it, which is why a probe sits at namespace scope. Tests
 * that could block on a pipe or device run under an alarm.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <vector>

#include "platform/dos_files.h"
#include "tests/support/temp_directory.h"

namespace tv {
namespace {

using namespace tv::literals;
using TempDir = TempDirectory;

// The password cannot be streamed or turned into text by accident.
template <typename T>
concept Streamable = requires(std::ostream& out, const T& value) {
  // Well-formed when some operator<< accepts the type, so the assertion below fails to compile as
  // soon as one is added for Secret.
  out << value;
};
static_assert(!Streamable<Secret>);
// These cover implicit conversions; a test that needs the text has to call reveal() by name.
static_assert(!std::is_convertible_v<Secret, Cp437String>);
static_assert(!std::is_convertible_v<Secret, std::string>);

// A copy of this executable started with TV_SETTINGS_PROBE set prints what it reads from
// its block and stops before the tests run.
const int PROBE = [] {
  // This runs during the initialisation of namespace-scope variables, so builtInSettings() and
  // toUtf8() must not come to depend on variables that another source file initialises
  // dynamically.
  if (std::getenv("TV_SETTINGS_PROBE")) {
    BuiltInSettings s = builtInSettings();
    std::printf("%d %d %s\n", s.linesPerPage, s.modemModel, toUtf8(s.defaultStockFile).c_str());
    // Output to a pipe is buffered and _Exit does not flush stdio, so without this the parent
    // would read an empty line.
    std::fflush(stdout);
    std::_Exit(0);
  }
  return 0;
}();

// Writes the text under the name searched for in a start directory, but loads it by explicit path,
// so the search plays no part. The same directory is passed as start directory, which is what
// relative printer and drive paths in the text are resolved against.
BuiltInSettings loadText(const TempDir& dir, const std::string& ini, std::string& warnings) {
  dir.write("TICKERVUE.INI", ini);
  return loadSettingsFile(dir / "TICKERVUE.INI", dir.path(), &warnings);
}

// Pins the defaults one by one. Other tests rely on these numbers to recognise a refused value,
// for instance 50 lines per page, modem 1 and double-click 7, so a changed default has to be
// followed there too.
TEST(Settings, BlockHoldsTheDeliveredValues) {
  BuiltInSettings s = builtInSettings();
  EXPECT_EQ(s.defaultStockFile, "");
  EXPECT_EQ(s.defaultPortfolio, "");
  EXPECT_TRUE(s.chartGrid);
  EXPECT_EQ(s.serialPort, 0);
  EXPECT_EQ(s.modemModel, 1);
  EXPECT_EQ(s.dialPrefix, "");
  EXPECT_EQ(s.hayesSpeedIndex, 1);
  EXPECT_EQ(s.hayesIrq, 0);
  EXPECT_EQ(s.hayesCommand, "AT??");
  EXPECT_EQ(s.displayAdapter, 0);
  EXPECT_EQ(s.screenAttributes, (std::array<std::uint16_t, 8>{0x010E, 0x010E, 0x0700, 0x010E,
                                                              0x010F, 0x0107, 0x010F, 0x010F}));
  EXPECT_EQ(s.doubleClickTicks, 7);
  EXPECT_EQ(s.egaPalette, (std::array<std::uint8_t, 5>{0x01, 0x3F, 0x3B, 0x3E, 0x3C}));
  EXPECT_EQ(s.printerType, 0);
  EXPECT_EQ(s.printerPort, 0);
  EXPECT_EQ(s.linesPerPage, 50);
  EXPECT_EQ(s.service.kioskNumber, "3615");
  EXPECT_EQ(s.service.accountName, "TICKERVUE");
  EXPECT_EQ(s.service.password.reveal(), "K4QZ9TR2");
  // Checked by length alone, so a changed text of the same 11 characters would pass here.
  EXPECT_EQ(s.service.serviceName.size(), 11u);
  EXPECT_EQ(s.serialLines[3].device, "/dev/ttyS3");
  // A default-constructed record agrees with the block.
  BuiltInSettings plain;
  // The defaults exist twice, as member initialisers and as bytes in the block; these three fields
  // are compared to catch one being edited without the other.
  EXPECT_EQ(plain.screenAttributes, s.screenAttributes);
  EXPECT_EQ(plain.hayesCommand, s.hayesCommand);
  EXPECT_EQ(plain.linesPerPage, s.linesPerPage);
}

// Works in two stages: find the block in the running executable's own file, then change bytes in a
// copy and let that copy report what it reads. The second stage matters because a compiler may
// replace reads of a constant by its value, and the bytes in the file would then have no effect.
TEST(Settings, MarkedBlockIsInTheExecutableFile) {
  std::string_view bytes = builtInBlockBytes();
  // The marker is ten characters long, so the first field starts at offset 10, which the patch
  // below counts on.
  ASSERT_EQ(bytes.substr(0, 10), "Tickervue3");
  // Linux link to the file of the running process, whatever directory the test was started from.
  std::ifstream exe("/proc/self/exe", std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string image((std::istreambuf_iterator<char>(exe)), {});
  std::size_t at = image.find(bytes);
  // The very bytes the program reads its defaults from, marker first, are in the file.
  ASSERT_NE(at, std::string::npos);

  // An installation tool patches the file; the patched program must read the new values
  // rather than constants folded in at build time.
  TempDir dir;
  // Strings in the block are a length byte followed by their characters. The length goes to offset
  // 10 and the five letters to offsets 11 to 15; the image keeps its size, so nothing after them
  // moves.
  image[at + 10] = 5;  // default stock file: length 5, "COTES"
  image.replace(at + 11, 5, "COTES");
  image[at + bytes.size() - 1] = 66;  // lines per page, the block's last byte
  std::string patched = dir / "patched";
  // The temporary stream is closed at the end of this statement. That must come before the run:
  // Linux refuses to execute a file still open for writing, and buffered bytes would not have
  // reached it.
  std::ofstream(patched, std::ios::binary) << image;
  ::chmod(patched.c_str(), 0755);
  // The variable is set for the child alone, so this process goes on running its tests while the
  // copy takes the probe branch and exits.
  FILE* run = ::popen(("TV_SETTINGS_PROBE=1 " + patched).c_str(), "r");
  ASSERT_NE(run, nullptr);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, run), nullptr);
  ::pclose(run);
  // 66 and COTES are the patched values; the 1 between them is the modem, left untouched, which
  // shows that the patch did not shift the fields around it.
  EXPECT_STREQ(line, "66 1 COTES\n");
}

// One value for each kind of setting, written in varied spellings: section and key names in either
// case, numbers in decimal and hexadecimal, printers and serial lines in several forms. A new key
// belongs here with a value different from its default, or the check would pass without the key
// being read.
TEST(Settings, FileOverridesEveryField) {
  TempDir dir;
  std::string warnings;
  BuiltInSettings s = loadText(dir, R"([Files]
stock_file = C:\DONNÉES\COTES
portfolio = PORTEF
[chart]
grid = non
[reception]
serial_port = COM3
modem = 10
dial_prefix = 0P
hayes_speed = 2400
hayes_irq = 4
hayes_command = AT&F
[service]
kiosk = 3617
account = AUTRE
password = ZZ99ZZ99
title = COTES EN DIRECT
[display]
adapter = vga
graphics = Sixel
attr_normal = 0x0107
attr_frame_active = 0x0204
double_click_ticks = 9
ega_palette = 0, 63, 0x3B, 1, 2
[printer]
type = hp
port = LPT2
lines_per_page = 66
print_screen_key = F11
LPT1 = pipe:lp -o raw
lpt2 = /dev/usb/lp0
lpt3 = sortie/imprimante.prn
[serial]
COM1 = pty
com2 = tcp:localhost:3615
COM3 = /dev/pts/7
COM4 = /dev/ttyUSB0
[export]
charset = CP1252
[drives]
A = disquette
d = /srv/data
)",
                               warnings);
  EXPECT_EQ(warnings, "");
  EXPECT_EQ(s.settingsFile, dir / "TICKERVUE.INI");
  // The file is UTF-8 and the record holds code page 437, so the accented letter has to be
  // converted on the way in.
  EXPECT_EQ(s.defaultStockFile, "C:\\DONNÉES\\COTES"_cp);
  EXPECT_EQ(s.defaultPortfolio, "PORTEF");
  EXPECT_FALSE(s.chartGrid);
  EXPECT_EQ(s.graphicsOutput, 1);
  // The file uses names and real quantities where the record holds positions: COM3 becomes 2, 2400
  // becomes 2, IRQ 4 becomes 1, vga becomes 4, hp becomes 2 and LPT2 becomes 1.
  EXPECT_EQ(s.serialPort, 2);
  EXPECT_EQ(s.modemModel, 10);
  EXPECT_EQ(s.dialPrefix, "0P");
  EXPECT_EQ(s.hayesSpeedIndex, 2);
  EXPECT_EQ(s.hayesIrq, 1);
  EXPECT_EQ(s.hayesCommand, "AT&F");
  EXPECT_EQ(s.service.kioskNumber, "3617");
  EXPECT_EQ(s.service.accountName, "AUTRE");
  EXPECT_EQ(s.service.password.reveal(), "ZZ99ZZ99");
  EXPECT_EQ(s.service.serviceName, "COTES EN DIRECT");
  EXPECT_EQ(s.displayAdapter, 4);
  EXPECT_EQ(s.screenAttributes[0], 0x0107);
  // Slot 2 is not named in the file and keeps its default, so setting slots 0 and 7 must not reset
  // the rest of the array.
  EXPECT_EQ(s.screenAttributes[2], 0x0700);
  EXPECT_EQ(s.screenAttributes[7], 0x0204);
  EXPECT_EQ(s.doubleClickTicks, 9);
  // Decimal and hexadecimal may be mixed in one list: 63 and 0x3B are both taken as written.
  EXPECT_EQ(s.egaPalette, (std::array<std::uint8_t, 5>{0, 63, 0x3B, 1, 2}));
  EXPECT_EQ(s.printerType, 2);
  EXPECT_EQ(s.printerPort, 1);
  EXPECT_EQ(s.linesPerPage, 66);
  EXPECT_EQ(s.printScreenKey, "F11");
  EXPECT_EQ(s.exportCharset, ExportCharset::CP1252);
  // The form of the value decides the kind: a "pipe:" prefix gives a command, a path under /dev a
  // device, and another relative path a file below the start directory.
  EXPECT_EQ(s.printers[0], (PrinterSink{PrinterSink::Kind::PIPE, "lp -o raw"}));
  EXPECT_EQ(s.printers[1], (PrinterSink{PrinterSink::Kind::DEVICE, "/dev/usb/lp0"}));
  EXPECT_EQ(s.printers[2], (PrinterSink{PrinterSink::Kind::FILE, dir / "sortie/imprimante.prn"}));
  EXPECT_EQ(s.serialLines[0], (SerialLineSetting{SerialLineSetting::Kind::PTY, "", "", 0}));
  EXPECT_EQ(s.serialLines[1],
            (SerialLineSetting{SerialLineSetting::Kind::TCP, "", "localhost", 3615}));
  // A path under /dev/pts is kept as a pseudo-terminal with its name, not as a DEVICE like
  // /dev/ttyUSB0 below. The bare word "pty" gives the same kind with an empty name.
  EXPECT_EQ(s.serialLines[2],
            (SerialLineSetting{SerialLineSetting::Kind::PTY, "/dev/pts/7", "", 0}));
  EXPECT_EQ(s.serialLines[3],
            (SerialLineSetting{SerialLineSetting::Kind::DEVICE, "/dev/ttyUSB0", "", 0}));
  // The drive letter is folded to upper case, so "d" lands under 'D'. The relative folder is
  // joined to the start directory while the absolute one stays as it is.
  EXPECT_EQ(s.drives, (std::map<char, std::string>{{'A', dir / "disquette"}, {'D', "/srv/data"}}));
}

// The example installed beside the man pages sets every key to its delivered value: read, it
// says nothing and changes nothing.
TEST(Settings, TheInstalledExampleHoldsTheDeliveredValues) {
  // Left empty, so the search below finds no settings file in it. Both loads must use the same
  // directory, because the default printer targets are built from it and would otherwise differ.
  TempDir start;
  std::string warnings;
  const BuiltInSettings example = loadSettingsFile(TV_SETTINGS_EXAMPLE, start.path(), &warnings);
  EXPECT_EQ(warnings, "");
  EXPECT_EQ(example.settingsFile, TV_SETTINGS_EXAMPLE);
  // Answers every variable as unset, which keeps the settings of the user running the tests out of
  // the comparison.
  auto none = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  const BuiltInSettings delivered = loadSettings(start.path(), nullptr, none);
  EXPECT_EQ(example.defaultStockFile, delivered.defaultStockFile);
  EXPECT_EQ(example.defaultPortfolio, delivered.defaultPortfolio);
  EXPECT_EQ(example.chartGrid, delivered.chartGrid);
  EXPECT_EQ(example.serialPort, delivered.serialPort);
  EXPECT_EQ(example.modemModel, delivered.modemModel);
  EXPECT_EQ(example.dialPrefix, delivered.dialPrefix);
  EXPECT_EQ(example.hayesSpeedIndex, delivered.hayesSpeedIndex);
  EXPECT_EQ(example.hayesIrq, delivered.hayesIrq);
  EXPECT_EQ(example.hayesCommand, delivered.hayesCommand);
  EXPECT_EQ(example.displayAdapter, delivered.displayAdapter);
  EXPECT_EQ(example.screenAttributes, delivered.screenAttributes);
  EXPECT_EQ(example.doubleClickTicks, delivered.doubleClickTicks);
  EXPECT_EQ(example.egaPalette, delivered.egaPalette);
  EXPECT_EQ(example.printerType, delivered.printerType);
  EXPECT_EQ(example.printerPort, delivered.printerPort);
  EXPECT_EQ(example.linesPerPage, delivered.linesPerPage);
  EXPECT_EQ(example.service.kioskNumber, delivered.service.kioskNumber);
  EXPECT_EQ(example.service.accountName, delivered.service.accountName);
  EXPECT_EQ(example.service.serviceName, delivered.service.serviceName);
  // Compared inside EXPECT_TRUE because EXPECT_EQ prints its operands on failure, falling back to
  // raw bytes for a type that cannot be streamed.
  EXPECT_TRUE(example.service.password == delivered.service.password);
  EXPECT_EQ(example.drives, delivered.drives);
  EXPECT_EQ(example.serialLines, delivered.serialLines);
  EXPECT_EQ(example.printers, delivered.printers);
  EXPECT_EQ(example.printScreenKey, delivered.printScreenKey);
}

// Loads one file full of mistakes and checks three things: a refused value leaves the default, the
// warning names its key, and no password text is repeated, even when its key or section is
// misspelt.
TEST(Settings, ProblemsKeepTheDefaultAndNeverQuoteThePassword) {
  TempDir dir;
  std::string warnings;
  BuiltInSettings s = loadText(dir, R"([reception]
modem = douze
serial_port = COM9
hayes_speed = 300
dial_prefix = 0123456789012345678901234567890123456789XYZ
[display]
double_click_ticks = 0
ega_palette = 1,2,3
attr_status = 0x10000
[printer]
lines_per_page = 0
type = laser
[serial]
com2 = tcp:nohost
[service]
password = SECRET42
passwd = SECRET43
[servise]
password = SECRET44
[general]
colour = blue
this line is not ini
)",
                               warnings);
  EXPECT_EQ(s.modemModel, 1);
  EXPECT_EQ(s.serialPort, 0);
  EXPECT_EQ(s.hayesSpeedIndex, 1);
  // Too long a text is shortened with a warning, 43 characters to 40 here, whereas numbers and
  // names that do not fit are refused outright.
  EXPECT_EQ(s.dialPrefix, "0123456789012345678901234567890123456789");  // cut to 40
  EXPECT_EQ(s.doubleClickTicks, 7);
  EXPECT_EQ(s.egaPalette, DELIVERED_EGA_PALETTE);
  EXPECT_EQ(s.screenAttributes, DELIVERED_SCREEN_ATTRIBUTES);
  EXPECT_EQ(s.linesPerPage, 50);
  EXPECT_EQ(s.printerType, 0);
  EXPECT_EQ(s.serialLines[1].device, "/dev/ttyS1");
  // The good password line is still applied although wrong lines stand on both sides of it.
  EXPECT_EQ(s.service.password.reveal(), "SECRET42");
  // "ligne 22" stands for the last line, which has no key to name; lines are counted from 1,
  // section headers included.
  for (const char* named :
       {"modem", "serial_port", "hayes_speed", "dial_prefix", "double_click_ticks", "ega_palette",
        "attr_status", "lines_per_page", "type", "com2", "passwd", "colour", "ligne 22"})
    EXPECT_NE(warnings.find(named), std::string::npos) << named << " in:\n" << warnings;
  // An ordinary wrong value is quoted back to the user, so hiding passwords must not be done by
  // dropping every value.
  EXPECT_NE(warnings.find("\"douze\""), std::string::npos);
  EXPECT_EQ(warnings.find("SECRET"), std::string::npos) << warnings;
  // One warning per mistake: ten refused or shortened values, the two misplaced passwords, the
  // unknown colour key and the unreadable line. A mistake reported twice or passed over changes
  // the count.
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 14);
}

// Files written to make the reader show the password, or read something else than what the
// user wrote. For each: the password appears nowhere in the warnings, in any case, and the
// settings are those the lines meant.
struct HostileFile {
  const char* name;
  // A std::string rather than a C string, because one case holds a NUL byte.
  std::string ini;
  std::function<void(const BuiltInSettings&)> expect;
  // Fragments that must each occur. An empty list is stricter, not looser: the warnings must then
  // be completely empty.
  std::vector<std::string> mentioned;  // in the warnings
  // Applies when a case gives no list of its own. A case that gives one replaces it, so the
  // password has to be listed again beside the extra fragments.
  std::vector<std::string> hidden = {"S3CRET99"};
};

std::string repeated(char c, std::size_t n) { return std::string(n, c); }

TEST(Settings, HostileFilesNeverShowThePassword) {
  // 253 bytes, which with "password = " in front make a line of 264, past the 198 the warning
  // speaks of. A reader that split the line could take the end, with its '=', for a new key and
  // quote it.
  const std::string longPassword = "S3CRET99" + repeated('Q', 240) + "=TAIL";
  const HostileFile cases[] = {
      {"password line longer than the reader's buffer, '=' in its tail",
       "[service]\npassword = " + longPassword + "\naccount = AUTRE\n",
       [](const BuiltInSettings& s) {
         EXPECT_EQ(s.service.password.reveal(), "K4QZ9TR2");  // refused whole, not cut
         // The refusal covers one line; the next is read as usual.
         EXPECT_EQ(s.service.accountName, "AUTRE");
       },
       {"ligne 2 : plus de 198 octets"},
       {"S3CRET99", "QQQQ", "TAIL"}},
      {"password given under another key before the password line",
       "[chart]\ngrid = S3CRET99\n[display]\nadapter = xs3cret99x\n[service]\npassword = "
       "S3CRET99\n",
       [](const BuiltInSettings& s) {
         // The password is repeated above its own line, so the warnings for those lines cannot
         // rely on it having been read yet. The adapter value also wraps it in other letters and
         // changes its case, and has to be hidden all the same.
         EXPECT_EQ(s.service.password.reveal(), "S3CRET99");
         EXPECT_TRUE(s.chartGrid);
         EXPECT_EQ(s.displayAdapter, 0);
       },
       {"[chart] grid : valeur incorrecte, valeur d'origine gardée",
        "[display] adapter : valeur incorrecte, valeur d'origine gardée"}},
      {"password with an inline comment, repeated with it",
       "[service]\npassword = S3CRET99 ; mine\n[chart]\ngrid = S3CRET99 ; mine\n",
       [](const BuiltInSettings& s) { EXPECT_EQ(s.service.password.reveal(), "S3CRET99"); },
       {"grid : valeur incorrecte"}},
      {"delivered password under another key", "[chart]\ngrid = K4QZ9TR2\n",
       [](const BuiltInSettings& s) { EXPECT_TRUE(s.chartGrid); },
       {"grid : valeur incorrecte"},
       {"K4QZ9TR2"}},
      {"misspelt password key, its value repeated",
       "[service]\npasswd = S3CRET99\n[printer]\ntype = S3CRET99\n",
       [](const BuiltInSettings& s) {
         // The misspelt key sets nothing, yet its value counts as a password to hide when it turns
         // up again under the printer type.
         EXPECT_EQ(s.service.password.reveal(), "K4QZ9TR2");
         EXPECT_EQ(s.printerType, 0);
       },
       {"passwd : réglage inconnu, ignoré", "type : valeur incorrecte"}},
      {"password as a section name",
       "[service]\npassword = S3CRET99\n[S3CRET99]\nkiosk = 1\n",
       [](const BuiltInSettings& s) {
         EXPECT_EQ(s.service.password.reveal(), "S3CRET99");
         // The section named like the password is unknown, so its kiosk key must not reach the
         // service section read before it. In the warning the section name is replaced by an
         // ellipsis, the three bytes E2 80 A6.
         EXPECT_EQ(s.service.kioskNumber, "3615");
       },
       {"ligne 4 : [\xE2\x80\xA6] kiosk : réglage inconnu, ignoré"}},
      {"password line inside brackets, repeated",
       "[service password = S3CRET99]\nkiosk = 1\n[chart]\ngrid = S3CRET99\n",
       [](const BuiltInSettings& s) { EXPECT_EQ(s.service.password.reveal(), "K4QZ9TR2"); },
       {"kiosk : réglage inconnu", "grid : valeur incorrecte"}},
      {"unknown key named by the password",
       "[chart]\nS3CRET99 = yes\n[service]\npassword = s3cret99\nS3CRET99 = 1\n",
       [](const BuiltInSettings& s) { EXPECT_EQ(s.service.password.reveal(), "s3cret99"); },
       {"ligne 2 : [chart] \xE2\x80\xA6 : réglage inconnu", "ligne 5 : [service] \xE2\x80\xA6 : réglage inconnu"}},
      {"indented piece that inih would glue to the key above",
       "[chart]\ngrid = no\n   S3CRET99\n[service]\npassword = S3CRET99\n",
       [](const BuiltInSettings& s) {
         // Had the indented text been joined to "no", the value would have been wrong and the grid
         // would have stayed on.
         EXPECT_FALSE(s.chartGrid);
         EXPECT_EQ(s.service.password.reveal(), "S3CRET99");
       },
       {"ligne 3 : ligne incomprise"}},
      {"indented keys are keys, not the continuation of the one above",
       "[service]\n  account = AUTRE\n  password = S3CRET99\n\tkiosk = 3617\n",
       [](const BuiltInSettings& s) {
         EXPECT_EQ(s.service.accountName, "AUTRE");
         EXPECT_EQ(s.service.password.reveal(), "S3CRET99");
         EXPECT_EQ(s.service.kioskNumber, "3617");
       },
       {}},
      {"long line in the middle, the lines around it read",
       "[chart]\ngrid = no\n[service]\npassword = S3CRET99 " + repeated('x', 10000) +
           "\n[printer]\nlines_per_page = 60\n",
       [](const BuiltInSettings& s) {
         // Values before and after the 10000-byte filler both arrive, so the rest of the long line
         // is skipped up to its newline, not read as lines of its own.
         EXPECT_FALSE(s.chartGrid);
         EXPECT_EQ(s.linesPerPage, 60);
         EXPECT_EQ(s.service.password.reveal(), "K4QZ9TR2");
       },
       {"ligne 4 : plus de"},
       {"S3CRET99", "xxxx"}},
      {"over-long section line: its keys go to no section",
       "[chart]\n[" + repeated('c', 300) + "]\ngrid = no\n",
       [](const BuiltInSettings& s) { EXPECT_TRUE(s.chartGrid); },
       {"ligne 2 : plus de", "ligne 3 : [] grid : ignoré, la ligne de sa section a été refusée"},
       {"ccc"}},
      {"NUL byte in the password line, the password repeated below",
       std::string("[service]\npassword = S3CRET99\0tail\nkiosk = 3617\n[chart]\ngrid = S3CRET99\n",
                   72),
       [](const BuiltInSettings& s) {
         // The explicit length of 72 carries the text past the NUL; from a plain literal the
         // string would end after 29 characters. The line is refused as a whole, and its password
         // must still be hidden when the grid line repeats it.
         EXPECT_EQ(s.service.password.reveal(), "K4QZ9TR2");
         EXPECT_EQ(s.service.kioskNumber, "3617");
         EXPECT_TRUE(s.chartGrid);
       },
       {"ligne 2 : octet NUL", "grid : valeur incorrecte, valeur d'origine gardée"},
       {"S3CRET99", "tail"}},
      {"CR LF line ends",
       "[service]\r\npassword = S3CRET99\r\n[chart]\r\ngrid = no\r\n",
       [](const BuiltInSettings& s) {
         // The exact comparison would fail if the carriage return stayed at the end of the value.
         EXPECT_EQ(s.service.password.reveal(), "S3CRET99");
         EXPECT_FALSE(s.chartGrid);
       },
       {}},
      {"no final newline", "[chart]\ngrid = no\n[service]\npassword = S3CRET99",
       [](const BuiltInSettings& s) {
         EXPECT_EQ(s.service.password.reveal(), "S3CRET99");
         EXPECT_FALSE(s.chartGrid);
       },
       {}},
      {"accented password, repeated", "[service]\npassword = CLÉ99\n[chart]\ngrid = CLÉ99\n",
       [](const BuiltInSettings& s) { EXPECT_EQ(s.service.password.reveal(), "CLÉ99"_cp); },
       {"grid : valeur incorrecte"},
       {"CLÉ99"}},
  };
  // Each case gets its own directory and warnings, so nothing carries over from the one before.
  for (const HostileFile& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string warnings;
    BuiltInSettings s = loadText(dir, c.ini, warnings);
    c.expect(s);
    EXPECT_EQ(s.settingsFile, dir / "TICKERVUE.INI");
    std::string lowered = warnings;
    // The cast matters because tolower is undefined for negative values, which plain char can give
    // for the bytes of accented letters.
    for (auto& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Taken by copy so that it can be lowered too; both sides go through the same folding, which
    // finds a password printed in another case.
    for (std::string hidden : c.hidden) {
      for (auto& ch : hidden) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(lowered.find(hidden), std::string::npos) << hidden << " in:\n" << warnings;
    }
    for (const std::string& named : c.mentioned)
      EXPECT_NE(warnings.find(named), std::string::npos) << named << " not in:\n" << warnings;
    if (c.mentioned.empty()) {
      EXPECT_EQ(warnings, "");
    }
  }
}

// Kills the test rather than letting it hang when the reader blocks.
struct Watchdog {
  // Arms the process-wide alarm. There is a single one, so two watchdogs must not overlap: the
  // second would replace the first one's deadline, and whichever ended first would cancel it.
  explicit Watchdog(unsigned seconds) {
    std::signal(SIGALRM, [](int) {
      static const char message[] = "the settings reader blocked\n";
      // A signal can arrive in the middle of any library call, so the handler keeps to write and
      // _Exit, which POSIX allows there. The length leaves out the final NUL.
      [[maybe_unused]] auto n = ::write(2, message, sizeof message - 1);
      std::_Exit(1);
    });
    ::alarm(seconds);
  }
  // Cancels the pending alarm; otherwise it would go off during a later test. The handler itself
  // stays installed.
  ~Watchdog() { ::alarm(0); }
};

// $TICKERVUE_INI naming what is no settings file: refused at once with a message in French,
// the program going on with the delivered settings.
TEST(Settings, WhatIsNoSettingsFileIsRefusedAtOnce) {
  TempDir dir, start;
  // Opening a pipe for reading waits until someone opens it for writing, and nobody does here, so
  // a reader that simply opened the file would hang.
  ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
  dir.mkdir("directory.ini");
  // Starts with a valid setting and exceeds the limit by 19 bytes: 18 for the two lines and one
  // for the semicolon. The grid check below then shows that nothing from the beginning of an
  // oversized file is applied.
  dir.write("large.ini", "[chart]\ngrid = no\n;" + repeated('-', SETTINGS_FILE_MAX));
  dir.write("long line.ini", "[chart]\ngrid = no\npassword = " + repeated('Q', 100 * 1024) + "\n");
  struct Case {
    std::string path;
    const char* said;
  };
  const Case cases[] = {
      {dir / "fifo.ini", "c'est un tube, pas un fichier de réglages"},
      {dir / "directory.ini", "c'est un répertoire, pas un fichier de réglages"},
      {"/dev/zero", "c'est un périphérique, pas un fichier de réglages"},
      {"/dev/urandom", "c'est un périphérique, pas un fichier de réglages"},
      {dir / "large.ini", "fichier de réglages trop grand (plus de 16 Kio)"},
      {dir / "long line.ini", "fichier de réglages trop grand (plus de 16 Kio)"},
      {dir / "missing.ini", "fichier de réglages introuvable (nommé par TICKERVUE_INI)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto lookup = [&](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "TICKERVUE_INI") return c.path;
      return std::nullopt;
    };
    std::string warnings;
    // Declared outside the inner block so that the alarm covers the load alone and the result can
    // still be checked afterwards.
    BuiltInSettings s;
    {
      Watchdog watchdog(10);
      s = loadSettings(start.path(), &warnings, lookup);
    }
    EXPECT_EQ(warnings, c.path + " : " + c.said + ", réglages d'origine utilisés\n");
    // Empty means that no file is in force, even though one was named.
    EXPECT_EQ(s.settingsFile, "");
    EXPECT_TRUE(s.chartGrid);
    // The fallback settings are still completed with the start directory, so the printer has a
    // usable target after a refusal.
    EXPECT_EQ(s.printers[0].target, start / "LPT1.PRN");
    EXPECT_EQ(warnings.find("QQQ"), std::string::npos);
  }
}

TEST(Settings, FileOfExactlyTheLimitIsRead) {
  TempDir dir;
  // The filler consists of 80-byte comment lines, short enough not to meet the limit on line
  // length. With a limit of 16 KiB, 204 of them bring the 18 bytes to 16338.
  std::string ini = "[chart]\ngrid = no\n";
  while (ini.size() + 100 < SETTINGS_FILE_MAX) ini += ";" + repeated('-', 78) + "\n";
  // Fills the exact remainder, less 2 for the semicolon and newline: 44 dashes in the 16 KiB
  // example. The loop leaves at least 21 bytes, so the subtraction cannot wrap.
  ini += ";" + repeated('-', SETTINGS_FILE_MAX - ini.size() - 2) + "\n";
  ASSERT_EQ(ini.size(), SETTINGS_FILE_MAX);
  std::string warnings;
  BuiltInSettings s = loadText(dir, ini, warnings);
  EXPECT_FALSE(s.chartGrid);
  EXPECT_EQ(warnings, "");
}

// A missing TICKERVUE.INI in the start directory is the usual case and goes unsaid; whatever
// else bears the name there is the file in force and is reported.
TEST(Settings, StartDirectoryEntryThatIsNoFileIsReported) {
  TempDir start, config;
  config.write("tickervue/tickervue.ini", "[chart]\ngrid = no\n");
  auto lookup = [&](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "XDG_CONFIG_HOME") return config.path();
    return std::nullopt;
  };
  std::string warnings;
  // With nothing in the start directory the search goes on to the configuration directory without
  // a word.
  EXPECT_FALSE(loadSettings(start.path(), &warnings, lookup).chartGrid);
  EXPECT_EQ(warnings, "");

  ASSERT_EQ(::mkfifo((start / "TICKERVUE.INI").c_str(), 0600), 0);
  Watchdog watchdog(10);
  BuiltInSettings s = loadSettings(start.path(), &warnings, lookup);
  // The grid would be off had the search moved on to the configuration file. An unusable entry in
  // the start directory ends the search and the defaults apply.
  EXPECT_TRUE(s.chartGrid);
  EXPECT_EQ(warnings, start / "TICKERVUE.INI" +
                          " : c'est un tube, pas un fichier de réglages, réglages d'origine "
                          "utilisés\n");

  // Beside a regular file of another spelling, the regular file is the one read.
  start.write("tickervue.ini", "[chart]\ngrid = no\n");
  warnings.clear();
  // The pipe is still there under the upper-case name, so this needs a file system that tells the
  // two spellings apart.
  EXPECT_FALSE(loadSettings(start.path(), &warnings, lookup).chartGrid);
  EXPECT_EQ(warnings, "");
}

// Puts a file with its own stock name in all four places, then removes the winner each time, so
// that each answer shows the next place in order: explicit variable, start directory, XDG
// directory, home.
TEST(Settings, FileIsFoundInTheDocumentedOrder) {
  TempDir start, config, home, elsewhere;
  config.write("tickervue/tickervue.ini", "[files]\nstock_file = XDG\n");
  home.write(".config/tickervue/tickervue.ini", "[files]\nstock_file = HOME\n");
  elsewhere.write("mine.ini", "[files]\nstock_file = EXPLICIT\n");
  std::map<std::string, std::string> env = {{"TICKERVUE_INI", elsewhere / "mine.ini"},
                                            {"XDG_CONFIG_HOME", config.path()},
                                            {"HOME", home.path()}};
  // Holds the map by reference, so the erasures below take effect at the next load.
  auto lookup = [&](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  start.write("tickervue.ini", "[files]\nstock_file = START\n");
  auto stockFile = [&] {
    std::string warnings;
    return toUtf8(loadSettings(start.path(), &warnings, lookup).defaultStockFile);
  };
  EXPECT_EQ(stockFile(), "EXPLICIT");
  env.erase("TICKERVUE_INI");
  EXPECT_EQ(stockFile(), "START");  // any case of TICKERVUE.INI
  std::filesystem::remove(start / "tickervue.ini");
  EXPECT_EQ(stockFile(), "XDG");
  env.erase("XDG_CONFIG_HOME");
  EXPECT_EQ(stockFile(), "HOME");
  env.erase("HOME");
  EXPECT_EQ(stockFile(), "");
  EXPECT_EQ(findSettingsFile(start.path(), lookup), std::nullopt);

  env["TICKERVUE_INI"] = elsewhere / "missing.ini";
  std::string warnings;
  // A missing file is passed over silently when searched for, but gets a warning when the user
  // named it.
  BuiltInSettings s = loadSettings(start.path(), &warnings, lookup);
  EXPECT_NE(warnings.find("missing.ini"), std::string::npos);
  EXPECT_EQ(s.settingsFile, "");
  EXPECT_EQ(s.modemModel, 1);
}

TEST(Settings, PrinterCaptureDefaultsToTheStartDirectory) {
  TempDir start;
  auto none = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  std::string warnings;
  BuiltInSettings s = loadSettings(start.path(), &warnings, none);
  EXPECT_EQ(s.printers[0], (PrinterSink{PrinterSink::Kind::FILE, start / "LPT1.PRN"}));
  EXPECT_EQ(s.settingsFile, "");
  EXPECT_EQ(warnings, "");
}

// A page of no lines would never end: 0 is refused like any value out of range, and so is
// anything a byte cannot hold.
TEST(Settings, PageLengthOutOfRangeIsRefusedWithTheDeliveredOneKept) {
  struct Case {
    const char* value;
    int expected;
  };
  // 256 and -1 would become 0 and 255 if cut down to a byte, so they show that the range is
  // checked before the value is narrowed. 1 and 255 are the accepted ends.
  const Case cases[] = {{"0", 50}, {"256", 50}, {"-1", 50}, {"1", 1}, {"255", 255}};
  for (const Case& c : cases) {
    TempDir dir;
    std::string warnings;
    BuiltInSettings s =
        loadText(dir, std::string("[printer]\nlines_per_page = ") + c.value + "\n", warnings);
    EXPECT_EQ(s.linesPerPage, c.expected) << c.value;
    const std::string refused = dir / "TICKERVUE.INI" + " : ligne 2 : [printer] lines_per_page : " +
                                "valeur incorrecte \"" + c.value + "\", valeur d'origine gardée\n";
    // The expected 50 doubles as the sign of a refusal, so an accepted value of 50 cannot be added
    // to the table as it stands.
    EXPECT_EQ(warnings, c.expected == 50 ? refused : "") << c.value;
  }
}

TEST(Settings, DriveMappingsReachTheFileSystem) {
  TempDir start, other;
  other.write("COTES.BRS", "x");
  start.write("Sub/HERE.DAT", "y");
  std::string warnings;
  // One absolute and one relative folder; "Sub" has to end up below the start directory for
  // HERE.DAT to be found.
  BuiltInSettings s = loadText(start, "[drives]\nD = " + other.path() + "\nE = Sub\n", warnings);
  DosFileSystem files;
  files.mapDrive('C', start.path());
  applyDriveSettings(s, files);
  // C was mapped by hand beforehand and is still listed, so applying the settings adds drives
  // without clearing those present.
  EXPECT_EQ(files.drives(), (std::vector<char>{'C', 'D', 'E'}));
  EXPECT_TRUE(files.exists("D:\\COTES.BRS"));
  EXPECT_TRUE(files.exists("E:\\HERE.DAT"));
}

}  // namespace
}  // namespace tv
