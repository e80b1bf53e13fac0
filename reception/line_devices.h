#pragma once
// The equipment between the PC and the quotes service: a Minitel cabled to the serial port
// (LineDevice itself), the KX-TEL2 modem card (KortexCardLine) and the Hayes modems
// (HayesModemLine and its eight models). One device is alive at a time; LineControl owns it,
// with the settings the menu changes (equipment, dialling prefix, serial port).
//
// connect runs the whole procedure, the same for every device: open the line, seize it, dial
// the prefix and the kiosk, wait for carrier, for the service, sign the account on. What it
// shows (the progress dialog, the Minitel's instructions, the retry dialogs) goes through a
// ConnectionUi that the commands provide; this core has no screen.
//
// Waits poll the receive ring, the tick counter and the keyboard; a poll that finds nothing
// sleeps a few milliseconds. Deadlines count the ticks gone by since their start, across
// midnight.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/pc_serial.h"
#include "platform/settings.h"
#include "reception/serial_driver.h"

namespace tv {

inline constexpr int MODEL_COUNT = 10;
inline constexpr int MODEL_MINITEL = 1;
inline constexpr int MODEL_KORTEX_CARD = 2;
inline constexpr int MODEL_GENERIC_HAYES = 10;
// The equipment names, in the order of the list (model numbers 1 to 10).
const std::array<Cp437String, MODEL_COUNT>& modelNames();

// connect's result codes.
inline constexpr int CONNECT_OK = 0;
inline constexpr int CONNECT_NO_SERVICE = 1;
inline constexpr int CONNECT_SIGN_ON_FAILED = 2;
inline constexpr int CONNECT_DEVICE_FAILED = 3;
inline constexpr int CONNECT_CANCELLED = 5;

inline constexpr std::size_t PROGRESS_CELLS = 20;
inline constexpr std::size_t INIT_COMMAND_MAX = 40;
inline constexpr std::uint8_t SEP = 0x13;  // a Minitel function key is SEP and a letter
// Time-outs in ticks.
inline constexpr std::uint32_t ECHO_TIMEOUT = 280;
inline constexpr std::uint32_t TITLE_TIMEOUT = 280;
inline constexpr std::uint32_t TITLE_CHARACTER_LIMIT = 1500;
inline constexpr std::uint32_t CARD_SERVICE_TIMEOUT = 500;
inline constexpr std::uint32_t HAYES_SERVICE_TIMEOUT = 540;
inline constexpr std::uint32_t HAYES_OK_TIMEOUT = 180;
inline constexpr std::uint32_t HANG_UP_OK_TIMEOUT = 90;
// How long an empty poll of the line sleeps.
inline constexpr std::uint32_t LINE_POLL_MS = 5;

// What a connection shows and asks. The commands implement it with dialogs 1093 (progress),
// 1025 (the Minitel's instructions) and 1098/1072/1097 (retry).
class ConnectionUi {
 public:
  virtual ~ConnectionUi() = default;
  virtual void openProgress() = 0;
  virtual void setProgressBar(Cp437View bar) = 0;
  // One poll of the progress dialog: true when " Annuler " or Esc was chosen.
  virtual bool progressCancelled() = 0;
  virtual void closeProgress() = 0;
  // A busy message of row 24 (9, 10 or 11).
  virtual void showStatus(int hint) = 0;
  // The user dials by hand with the Minitel: true for " Ok".
  virtual bool minitelInstructions() = 0;
  // After a failed connect (code 1, 2 or 3): true for " Recommencer ".
  virtual bool offerRetry(int code) = 0;
};

// The serial line as the devices use it: the driver on the current port, the clock, the
// keyboard (a key stops some waits), the service account.
struct LineContext {
  SerialDriver& driver;
  Clock& clock;
  Keyboard* keyboard = nullptr;
  ConnectionUi* ui = nullptr;
  const ServiceAccount* account = nullptr;
  // The board the driver programs, set up to match the equipment: the UARTs' IRQ lines as
  // portIrq says, the modem card on the user's port for the KX-TEL2. Null: left alone.
  SerialHardware* board = nullptr;
};

// Sends the bytes with writeByte; one attempt budget of 250 runs over the whole text, past
// it each remaining character gets one try.
void sendString(LineContext& line, Cp437View text);
// True once text has come in on the line, within timeout ticks and limit characters (0 is
// 65535). Every occurrence is found, overlapping starts included ("OK" in "OOK").
bool waitForText(LineContext& line, Cp437View text, std::uint32_t timeout, std::uint32_t limit);
bool waitForTextIgnoringCase(LineContext& line, Cp437View text, std::uint32_t timeout,
                             std::uint32_t limit);
// The dialling prefix for a device: digits kept, P and T become its pause and tone-wait
// characters, anything else dropped, cut at 40; the kiosk number follows.
Cp437String dialString(Cp437View prefix, std::uint8_t pause, std::uint8_t toneWait,
                       Cp437View kiosk = "3615");

class LineDevice {
 public:
  explicit LineDevice(LineContext& line);
  virtual ~LineDevice() = default;
  LineDevice(const LineDevice&) = delete;
  LineDevice& operator=(const LineDevice&) = delete;

  int connect(Cp437View prefix);
  virtual void hangUp();
  virtual bool openLine();
  virtual void seizeLine() {}
  virtual void dialDigit(std::uint8_t) {}
  virtual void dial(Cp437View number);
  virtual bool waitCarrier() { return true; }
  virtual bool waitService();
  virtual bool signOn();

  std::uint8_t speedIndex = 1;
  Cp437String progressBar;
  Cp437String firstInitCommand;
  Cp437String secondInitCommand;
  std::uint8_t pauseCharacter = ',';
  std::uint8_t toneWaitCharacter = 'W';

 protected:
  int port() const { return line_.driver.currentPort(); }
  std::uint16_t base() const { return line_.driver.portBase[port()]; }
  void openPort7E1();
  void writeModemControl(std::uint8_t value);
  // The account's name and Suite, its password and Envoi, then the echo and the title.
  bool sendAccountAndWait();
  // Carrier detect held for 150 readings 10 ms apart, at most 3000 readings.
  bool waitCarrierDetect();
  // Reopens the line and waits for two bytes, a key, or the time-out.
  bool waitFirstData(std::uint32_t timeout);
  bool stepCancelled();

  LineContext& line_;
};

class KortexCardLine : public LineDevice {
 public:
  explicit KortexCardLine(LineContext& line);
  void hangUp() override;
  bool openLine() override;
  void seizeLine() override;
  void dialDigit(std::uint8_t digit) override;
  bool waitCarrier() override;
  bool waitService() override;
  bool signOn() override;

 private:
  std::uint16_t card(int below) const { return static_cast<std::uint16_t>(base() - below); }
};

class HayesModemLine : public LineDevice {
 public:
  explicit HayesModemLine(LineContext& line);
  void hangUp() override;
  bool openLine() override;
  void dial(Cp437View number) override;
  bool waitCarrier() override { return waitCarrierDetect(); }
  bool waitService() override { return waitFirstData(HAYES_SERVICE_TIMEOUT); }
  bool signOn() override { return sendAccountAndWait(); }
};

// The generic Hayes modem's choices, from the settings or the configuration dialog.
struct HayesConfiguration {
  std::uint8_t speedIndex = 1;
  std::uint8_t irq = PORT_IRQ3;
  Cp437String command = "AT??";  // without "\r"
};
// The second initialisation command from what the user typed: blanks removed, "\r" after;
// nothing left gives "ATZ\r".
Cp437String hayesSelectionCommand(Cp437View typed);

// Builds the device of a model (1..10; anything else gives none). The generic Hayes model
// takes its configuration from hayes.
std::unique_ptr<LineDevice> makeLineDevice(int model, LineContext& line, int serialPort,
                                           const HayesConfiguration& hayes);

class LineControl {
 public:
  LineControl(LineContext& line, const BuiltInSettings& settings);
  // The settings are kept by reference: a temporary would be gone before the first call.
  LineControl(LineContext& line, BuiltInSettings&& settings) = delete;

  // Frees the current device and builds the one of model. configure, for the generic Hayes
  // model, may change its configuration first (the dialog of the interactive choice); false
  // from it keeps the settings' values.
  void createLineDevice(int model,
                        const std::function<bool(HayesConfiguration&)>& configure = nullptr);
  bool establishConnection();
  void hangUpLine();

  LineDevice* device() { return device_.get(); }
  int model() const { return model_; }
  Cp437View modelName() const;
  const Cp437String& dialPrefix() const { return dialPrefix_; }
  void setDialPrefix(Cp437View prefix);
  int serialPort() const { return serialPort_; }
  void setSerialPort(int port);
  const BuiltInSettings& settings() const { return settings_; }
  LineContext& line() { return line_; }

 private:
  void setUpBoard();

  LineContext& line_;
  const BuiltInSettings& settings_;
  std::unique_ptr<LineDevice> device_;
  int model_ = 0;
  Cp437String dialPrefix_;
  int serialPort_ = 0;
};

}  // namespace tv
