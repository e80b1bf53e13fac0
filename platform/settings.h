#pragma once
// The built-in settings: the delivered defaults live in a block of the program's data that
// begins with the marker "Tickervue3" (an installation tool finds and patches it there); a
// settings file (INI) read at start-up overrides them. The program never writes either.
// The same file holds what the PC took from its hardware: drive mappings, the serial lines
// behind COM1-COM4, the printer sinks behind LPT1-LPT3, and the quotes service account.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/cp437.h"

namespace tv {

class DosFileSystem;

inline constexpr std::size_t SERIAL_PORT_COUNT = 4;
inline constexpr std::size_t PRINTER_PORT_COUNT = 3;
inline constexpr std::size_t SCREEN_ATTRIBUTE_COUNT = 8;
inline constexpr std::size_t EGA_PALETTE_SIZE = 5;

// Limits of the block's string fields (their length bytes say how much is used).
inline constexpr std::size_t DEFAULT_FILE_MAX = 79;
inline constexpr std::size_t DIAL_PREFIX_MAX = 40;
inline constexpr std::size_t HAYES_COMMAND_MAX = 39;

// A settings file is a few hundred bytes; anything past this is not one.
inline constexpr std::size_t SETTINGS_FILE_MAX = 16 * 1024;

// Delivered values, shared by the block and by a default-constructed BuiltInSettings.
inline constexpr std::array<std::uint16_t, SCREEN_ATTRIBUTE_COUNT> DELIVERED_SCREEN_ATTRIBUTES = {
    0x010E, 0x010E, 0x0700, 0x010E, 0x010F, 0x0107, 0x010F, 0x010F};
inline constexpr std::array<std::uint8_t, EGA_PALETTE_SIZE> DELIVERED_EGA_PALETTE = {
    0x01, 0x3F, 0x3B, 0x3E, 0x3C};
inline constexpr std::uint16_t DELIVERED_DOUBLE_CLICK_TICKS = 7;
inline constexpr std::uint8_t DELIVERED_LINES_PER_PAGE = 50;
inline constexpr const char* DELIVERED_HAYES_COMMAND = "AT??";

inline constexpr std::array<const char*, SERIAL_PORT_COUNT> SERIAL_PORT_NAMES = {"COM1", "COM2",
                                                                                 "COM3", "COM4"};
inline constexpr std::array<const char*, PRINTER_PORT_COUNT> PRINTER_PORT_NAMES = {"LPT1", "LPT2",
                                                                                   "LPT3"};

// The service password. It is handed to the sign-on and nowhere else: no stream output, no
// conversion, and it never appears in a warning.
class Secret {
 public:
  Secret() = default;
  explicit Secret(Cp437String value) : value_(std::move(value)) {}
  Cp437View reveal() const { return value_; }
  bool empty() const { return value_.empty(); }
  std::size_t size() const { return value_.size(); }
  bool operator==(const Secret&) const = default;

 private:
  Cp437String value_;
};

struct ServiceAccount {
  Cp437String kioskNumber = "3615";
  Cp437String accountName = "TICKERVUE";
  Secret password{"K4QZ9TR2"};
  Cp437String serviceName = "BOURSE PLUS";  // the 11-character title shown after sign-on
};

// What a COM port is cabled to.
struct SerialLineSetting {
  enum class Kind : std::uint8_t { DEVICE, PTY, TCP, SIM };
  Kind kind = Kind::DEVICE;
  // DEVICE: the host serial device; PTY: someone else's pty, empty for one we make;
  // SIM: the options after "sim:" handed to the in-process far end
  std::string device;
  std::string host;    // TCP: the videotex server
  std::uint16_t port = 0;
  bool operator==(const SerialLineSetting&) const = default;
};

// Where the bytes printed on an LPT port go.
struct PrinterSink {
  enum class Kind : std::uint8_t { FILE, DEVICE, PIPE };
  Kind kind = Kind::FILE;
  std::string target;  // host path of the capture file or device, or the shell command
  bool operator==(const PrinterSink&) const = default;
};

enum class ExportCharset : std::uint8_t { CP437, CP1252 };

struct BuiltInSettings {
  // --- the block (program data, marker "Tickervue3") ---
  Cp437String defaultStockFile;  // opened at start without a parameter; empty: none
  Cp437String defaultPortfolio;
  bool chartGrid = true;             // grid of the standard chart, as delivered
  std::uint8_t serialPort = 0;       // 0 = COM1 ... 3 = COM4
  std::uint16_t modemModel = 1;      // equipment model number, 1 = "Minitel avec câble"
  Cp437String dialPrefix;            // at most DIAL_PREFIX_MAX
  std::uint8_t hayesSpeedIndex = 1;  // generic Hayes modem: 0 = 75 ... 4 = 9600 baud
  std::uint8_t hayesIrq = 0;         // generic Hayes modem: 0 = IRQ 3, 1 = IRQ 4
  Cp437String hayesCommand = DELIVERED_HAYES_COMMAND;  // its selection command, without "\r"
  std::uint8_t displayAdapter = 0;                     // 0 detect, 1 CGA, 2 EGA, 3 Hercules, 4 VGA
  std::array<std::uint16_t, SCREEN_ATTRIBUTE_COUNT> screenAttributes = DELIVERED_SCREEN_ATTRIBUTES;
  std::uint16_t doubleClickTicks = DELIVERED_DOUBLE_CLICK_TICKS;
  std::array<std::uint8_t, EGA_PALETTE_SIZE> egaPalette = DELIVERED_EGA_PALETTE;
  std::uint8_t printerType = 0;  // 0 IBM, 1 Epson, 2 HP laser
  std::uint8_t printerPort = 0;  // 0 = LPT1 ... 2 = LPT3
  std::uint8_t linesPerPage = DELIVERED_LINES_PER_PAGE;

  // --- the settings file only ---
  ServiceAccount service;
  // The bytes of the names the export command writes: Gnumeric reads them as Windows-1252.
  ExportCharset exportCharset = ExportCharset::CP437;
  // [display] graphics: how the terminal shows a graphics mode; 0 auto, 1 sixel, 2 kitty,
  // 3 symbols (the order of GraphicsOutput).
  std::uint8_t graphicsOutput = 0;
  // Drive letter -> host directory, applied over the default C: = start directory.
  std::map<char, std::string> drives;
  std::array<SerialLineSetting, SERIAL_PORT_COUNT> serialLines = {
      SerialLineSetting{SerialLineSetting::Kind::DEVICE, "/dev/ttyS0", "", 0},
      SerialLineSetting{SerialLineSetting::Kind::DEVICE, "/dev/ttyS1", "", 0},
      SerialLineSetting{SerialLineSetting::Kind::DEVICE, "/dev/ttyS2", "", 0},
      SerialLineSetting{SerialLineSetting::Kind::DEVICE, "/dev/ttyS3", "", 0}};
  // Capture files are relative to the start directory until loadSettings makes them absolute.
  std::array<PrinterSink, PRINTER_PORT_COUNT> printers = {
      PrinterSink{PrinterSink::Kind::FILE, "LPT1.PRN"},
      PrinterSink{PrinterSink::Kind::FILE, "LPT2.PRN"},
      PrinterSink{PrinterSink::Kind::FILE, "LPT3.PRN"}};
  // The terminal key that stands for Print Screen ("F12"; empty for none).
  std::string printScreenKey = "F12";

  std::string settingsFile;  // the file that was read, empty when none
};

// The delivered values as the program file holds them (read from the marked block).
BuiltInSettings builtInSettings();
// The marked block's bytes, for the test that looks for it in the executable.
std::string_view builtInBlockBytes();

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> processEnvironment(const char* name);

// The settings file in force: $TICKERVUE_INI (returned even when missing: it was named on
// purpose), else TICKERVUE.INI in the start directory (any case), else
// $XDG_CONFIG_HOME/tickervue/tickervue.ini (default ~/.config). Nothing when none of them
// exists; one that exists but is no regular file is returned, so that it is reported.
std::optional<std::string> findSettingsFile(
    const std::string& startDirectory, const EnvironmentLookup& environment = processEnvironment);

// The block's values overridden by the settings file. Problems (unknown keys, bad values, a
// file that cannot be read) leave the defaults in place and are described, one per line, in
// warnings. A file that is missing, no regular file or larger than SETTINGS_FILE_MAX is
// refused whole, without blocking and without reading more than that; a line too long for
// the INI reader is ignored whole. No text that holds or may hold a password is quoted in the
// warnings.
BuiltInSettings loadSettings(const std::string& startDirectory, std::string* warnings,
                             const EnvironmentLookup& environment = processEnvironment);
BuiltInSettings loadSettingsFile(const std::string& path, const std::string& startDirectory,
                                 std::string* warnings);

// A line in the forms of `[serial]` (a device, "pty", "pty:PATH", "tcp:HOST:PORT", "sim",
// "sim:OPTIONS"), relative paths from startDirectory; nothing when it is none of them.
std::optional<SerialLineSetting> parseSerialLineSetting(std::string_view value, const std::string& startDirectory);

// Maps the drives of the settings onto the file system (C: stays the start directory unless
// the settings name another).
void applyDriveSettings(const BuiltInSettings& settings, DosFileSystem& files);

}  // namespace tv
