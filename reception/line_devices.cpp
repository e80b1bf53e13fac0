/*
 * Connects the PC to the service through one of several devices and keeps the choice of device,
 * port and prefix. LineDevice::connect fixes the order of the steps, and the derived classes
 * replace single steps such as dialling or waiting for the carrier. The devices share one
 * LineContext, and their constructors write the port addresses and IRQs straight into its driver.
 * LineControl therefore sets up the board again after each change of device or port. connect does
 * not hang up when it fails; LineControl::establishConnection does that before it offers a retry.
 */
#include "reception/line_devices.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tv {

using namespace tv::literals;

namespace {

constexpr int SEND_ATTEMPT_BUDGET = 250;
// Stands in for a character limit of 0 in waitFor.
constexpr std::uint32_t NO_LIMIT = 65535;
// At 10 ms a reading, 150 readings make about 1.5 seconds of steady carrier, and 3000 make about
// 30 seconds of waiting in all.
constexpr int CARRIER_READINGS_NEEDED = 150;
constexpr int CARRIER_READINGS_MAX = 3000;
constexpr std::uint32_t CARRIER_READING_MS = 10;
constexpr std::uint32_t NON_DIGIT_PAUSE_MS = 1500;
constexpr std::uint8_t MSR_CARRIER_DETECT = 0x80;

constexpr std::array<std::uint16_t, 4> CABLE_PORT_BASE = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::array<std::uint16_t, 4> CARD_PORT_BASE = {0x3F8, 0x2F8, 0x370, 0x270};
constexpr std::array<std::uint8_t, 4> START_IRQ = {PORT_IRQ4, PORT_IRQ3, PORT_IRQ3, PORT_IRQ3};

// Only ASCII letters are folded; bytes from 0x80 up have to match exactly.
std::uint8_t upper(std::uint8_t c) {
  return c < 0x80 ? static_cast<std::uint8_t>(std::toupper(c)) : c;
}

// The Minitel's protocol commands (PRO3).
const Cp437String PRO3_FIRST("\x1B\x3B\x60\x59\x51", 5);
const Cp437String PRO3_SECOND("\x1B\x3B\x60\x58\x52", 5);
const Cp437String PRO3_AFTER_SIGN_ON("\x1B\x3B\x61\x58\x52", 5);
const Cp437String KEY_SUITE("\x13H", 2);
const Cp437String KEY_ENVOI("\x13" "A", 2);
const Cp437String KEY_CONNEXION_FIN("\x13I", 2);

// Searches the incoming bytes without ever stepping back in them, since a byte read from the
// driver is gone. Bytes after the match stay unread for the next wait. An empty text succeeds at
// once and reads nothing.
bool waitFor(LineContext& line, Cp437View text, std::uint32_t timeout, std::uint32_t limit,
             bool ignoreCase) {
  if (text.empty()) return true;
  const std::size_t length = text.size();
  auto same = [&](std::uint8_t a, std::uint8_t b) {
    return ignoreCase ? upper(a) == upper(b) : a == b;
  };
  // How far a match can still stand after a mismatch: the longest proper prefix of the text
  // that ends the part matched so far. A byte that breaks a match may start the next one.
  std::vector<std::size_t> fallback(length, 0);
  // For "OK" both entries are 0. When "OOK" comes in, the second O breaks the match at K, falls
  // back to 0 and at once counts as a new first letter, so the K completes the text.
  for (std::size_t i = 1, k = 0; i < length; ++i) {
    while (k > 0 && !same(static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(text[k])))
      k = fallback[k - 1];
    if (same(static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(text[k]))) ++k;
    fallback[i] = k;
  }
  const std::uint32_t maxCharacters = limit == 0 ? NO_LIMIT : limit;
  std::size_t matched = 0;
  std::uint32_t characters = 0;
  const std::uint32_t start = line.clock.ticksSinceMidnight();
  for (;;) {
    std::uint8_t byte = 0;
    if (line.driver.readByte(line.driver.currentPort(), byte)) {
      while (matched > 0 && !same(byte, static_cast<std::uint8_t>(text[matched])))
        matched = fallback[matched - 1];
      if (same(byte, static_cast<std::uint8_t>(text[matched]))) ++matched;
      if (matched == length) return true;
      // The match is tested first, so with a limit of 10 a text that ends on the tenth character
      // is still found.
      if (++characters >= maxCharacters) return false;
      continue;
    }
    // The time is looked at only when no byte is waiting; during a steady stream the character
    // limit is what ends the wait.
    if (ticksSince(start, line.clock.ticksSinceMidnight()) > timeout) return false;
    line.clock.sleepMs(LINE_POLL_MS);
  }
}

}  // namespace

const std::array<Cp437String, MODEL_COUNT>& modelNames() {
  static const std::array<Cp437String, MODEL_COUNT> names = {
      "Minitel avec câble"_cp,  "KORTEX KX-TEL2"_cp,       "KORTEX 1200/2400"_cp,
      "OLITEC 75/1200/2400"_cp, "LCE TEL2/123P/124P"_cp,   "LCE 123/124"_cp,
      "LCE 125"_cp,             "PNB Missouri/Arkans."_cp, "PNB Niagara/Amazone"_cp,
      "Modem HAYES"_cp};
  return names;
}

void sendString(LineContext& line, Cp437View text) {
  int attempts = 0;
  const int port = line.driver.currentPort();
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    for (;;) {
      // Successful writes use up the budget too. If the port takes nothing, the first of five
      // bytes gets 251 attempts and the other four get one each, 255 in all, so a dead line cannot
      // hold the program here.
      ++attempts;
      if (line.driver.writeByte(port, byte)) break;
      if (attempts > SEND_ATTEMPT_BUDGET) break;  // past the budget: one try, then skipped
    }
  }
}

bool waitForText(LineContext& line, Cp437View text, std::uint32_t timeout, std::uint32_t limit) {
  return waitFor(line, text, timeout, limit, false);
}

bool waitForTextIgnoringCase(LineContext& line, Cp437View text, std::uint32_t timeout,
                             std::uint32_t limit) {
  return waitFor(line, text, timeout, limit, true);
}

Cp437String dialString(Cp437View prefix, std::uint8_t pause, std::uint8_t toneWait,
                       Cp437View kiosk) {
  Cp437String out;
  for (char c : prefix) {
    if (c >= '0' && c <= '9')
      out += c;
    else if (c == 'P' || c == 'p')
      out += static_cast<char>(pause);
    else if (c == 'T' || c == 't')
      out += static_cast<char>(toneWait);
  }
  // The cut comes before the kiosk number is added, so a long prefix never shortens that number.
  // With ',' and 'W', the prefix "0 P T" and kiosk "3615" give "0,W3615".
  if (out.size() > INIT_COMMAND_MAX) out.resize(INIT_COMMAND_MAX);
  out += kiosk;
  return out;
}

Cp437String hayesSelectionCommand(Cp437View typed) {
  Cp437String command;
  for (char c : typed)
    if (c != ' ') command += c;
  // Only spaces are removed: "AT B1" becomes "ATB1\r", and a text of spaces alone becomes "ATZ\r".
  if (command.empty()) return "ATZ\r";
  return command + "\r";
}

// --- the Minitel with its cable ------------------------------------------------------------

LineDevice::LineDevice(LineContext& line) : line_(line) {
  // The tables belong to the driver and outlive the device, so every construction starts by
  // resetting them; derived constructors run later and change what their model needs.
  line_.driver.portBase = CABLE_PORT_BASE;
  line_.driver.portIrq = START_IRQ;
}

bool LineDevice::stepCancelled() { return line_.ui && line_.ui->progressCancelled(); }

// Runs the steps in order and stops at the first failure, with a code that tells which kind it
// was. Cancelling is polled between steps only, so a long wait inside a step runs to its end
// first. Every way out goes through finish, which closes the progress dialog. The bar grows by 2,
// 3, 3, 3, 3, 4 and 2 cells, which makes exactly the 20 of PROGRESS_CELLS.
int LineDevice::connect(Cp437View prefix) {
  ConnectionUi* ui = line_.ui;
  auto finish = [&](int code) {
    if (ui) ui->closeProgress();
    return code;
  };
  auto grow = [&](std::size_t cells) {
    progressBar.append(cells, static_cast<char>(0xDB));  // "█"
    if (progressBar.size() > PROGRESS_CELLS) progressBar.resize(PROGRESS_CELLS);
    if (ui) ui->setProgressBar(progressBar);
  };
  progressBar.clear();
  if (ui) {
    ui->openProgress();
    ui->setProgressBar(progressBar);
    ui->showStatus(9);
  }
  if (stepCancelled()) return finish(CONNECT_CANCELLED);
  grow(2);
  if (!openLine()) return finish(CONNECT_DEVICE_FAILED);
  if (stepCancelled()) return finish(CONNECT_CANCELLED);
  grow(3);
  seizeLine();
  if (stepCancelled()) return finish(CONNECT_CANCELLED);
  grow(3);
  if (ui) ui->showStatus(11);
  const Cp437View kiosk = line_.account ? Cp437View(line_.account->kioskNumber) : Cp437View("3615");
  dial(dialString(prefix, pauseCharacter, toneWaitCharacter, kiosk));
  if (stepCancelled()) return finish(CONNECT_CANCELLED);
  grow(3);
  if (!waitCarrier()) return finish(CONNECT_DEVICE_FAILED);
  if (stepCancelled()) return finish(CONNECT_CANCELLED);
  grow(3);
  if (ui) ui->showStatus(10);
  if (!waitService()) return finish(CONNECT_NO_SERVICE);
  if (stepCancelled()) return finish(CONNECT_CANCELLED);
  grow(4);
  if (!signOn()) return finish(CONNECT_SIGN_ON_FAILED);
  // A cancel still counts after the sign-on has succeeded; the caller then hangs up a working
  // connection.
  if (stepCancelled()) return finish(CONNECT_CANCELLED);
  grow(2);
  return finish(CONNECT_OK);
}

void LineDevice::openPort7E1() { line_.driver.openPort(port(), speedIndex, 1, 7, 1); }

void LineDevice::writeModemControl(std::uint8_t value) {
  line_.driver.outPort(static_cast<std::uint16_t>(base() + uart::MCR), value);
}

bool LineDevice::openLine() {
  openPort7E1();
  line_.driver.setReceiveEnabled(port(), false);
  // The PC would go on with no UART there; a line that cannot be had fails here at once
  // rather than in the sign-on, as a device failure.
  return (line_.driver.lineStatus(port()) & uart::LSR_THR_EMPTY) != 0;
}

void LineDevice::dial(Cp437View number) {
  for (char c : number) {
    if (c >= '0' && c <= '9')
      dialDigit(static_cast<std::uint8_t>(c));
    else
      line_.clock.sleepMs(NON_DIGIT_PAUSE_MS);
  }
}

// Here the user makes the call by hand, so without a ConnectionUi there is nobody to ask and the
// step fails.
bool LineDevice::waitService() { return line_.ui && line_.ui->minitelInstructions(); }

// Common to all the devices, which differ in what they do before and after it. Name and password
// are both sent before any reply is read, so the replies have to wait in the receive ring
// meanwhile. The echo is looked for first, and reading up to its end keeps the search for the
// title behind it.
bool LineDevice::sendAccountAndWait() {
  openPort7E1();
  line_.driver.setReceiveEnabled(port(), true);
  line_.clock.sleepMs(2500);
  const ServiceAccount fallback;
  const ServiceAccount& account = line_.account ? *line_.account : fallback;
  sendString(line_, account.accountName);
  sendString(line_, KEY_SUITE);
  line_.clock.sleepMs(800);
  sendString(line_, account.password.reveal());
  sendString(line_, KEY_ENVOI);
  if (!waitForText(line_, account.accountName, ECHO_TIMEOUT, 0)) return false;
  return waitForText(line_, account.serviceName, TITLE_TIMEOUT, TITLE_CHARACTER_LIMIT);
}

// Only the cabled Minitel sends the PRO3 commands; the card and the Hayes modems replace this step
// with sendAccountAndWait alone. The last command goes out only after a successful sign-on.
bool LineDevice::signOn() {
  sendString(line_, PRO3_FIRST);
  line_.clock.sleepMs(10);
  sendString(line_, PRO3_SECOND);
  line_.clock.sleepMs(10);
  if (!sendAccountAndWait()) return false;
  sendString(line_, PRO3_AFTER_SIGN_ON);
  return true;
}

void LineDevice::hangUp() {
  line_.driver.setReceiveEnabled(port(), false);
  sendString(line_, KEY_CONNEXION_FIN);
  line_.clock.sleepMs(100);
  sendString(line_, KEY_CONNEXION_FIN);
}

bool LineDevice::waitCarrierDetect() {
  int held = 0;
  for (int reading = 0; reading < CARRIER_READINGS_MAX; ++reading) {
    const std::uint8_t msr = line_.driver.inPort(static_cast<std::uint16_t>(base() + uart::MSR));
    // One reading without carrier puts the count back to 0, so a signal that comes and goes is not
    // accepted.
    held = (msr & MSR_CARRIER_DETECT) ? held + 1 : 0;
    if (held >= CARRIER_READINGS_NEEDED) return true;
    line_.clock.sleepMs(CARRIER_READING_MS);
  }
  return false;
}

// The bytes counted here are read and dropped. A waiting key ends the wait but is left in the
// keyboard, and unless two bytes have come the result is false, which connect reports as no
// service.
bool LineDevice::waitFirstData(std::uint32_t timeout) {
  openPort7E1();
  line_.driver.setReceiveEnabled(port(), true);
  line_.clock.sleepMs(200);
  const std::uint32_t start = line_.clock.ticksSinceMidnight();
  int received = 0;
  while (received < 2) {
    std::uint8_t byte;
    if (line_.driver.readByte(port(), byte)) {
      ++received;
      continue;
    }
    if (line_.keyboard && line_.keyboard->keyWaiting()) break;
    if (ticksSince(start, line_.clock.ticksSinceMidnight()) > timeout) break;
    line_.clock.sleepMs(LINE_POLL_MS);
  }
  return received >= 2;
}

// --- the KX-TEL2 card --------------------------------------------------------------------

namespace {
// These registers lie below the UART's base address: on COM3, with base 370h, they are at 363h,
// 360h and 361h.
constexpr int CARD_CONTROL = 13;  // base - 13
constexpr int CARD_SETUP = 16;    // base - 16
constexpr int CARD_LINE = 15;     // base - 15
constexpr std::uint8_t LINE_RELEASED = 0x00, LINE_PULSE = 0x02, LINE_TAKEN = 0x03;
}  // namespace

KortexCardLine::KortexCardLine(LineContext& line) : LineDevice(line) {
  speedIndex = 0;
  // Replaces the cable addresses set by the base constructor; they differ for COM3 and COM4.
  line_.driver.portBase = CARD_PORT_BASE;
  line_.driver.portIrq = START_IRQ;
}

bool KortexCardLine::openLine() {
  writeModemControl(0x00);
  line_.driver.outPort(card(CARD_CONTROL), 0x8A);
  line_.driver.outPort(card(CARD_SETUP), 0x37);
  writeModemControl(0x01);
  line_.clock.sleepMs(100);
  // The base class opens the port and checks that a UART answers, so it comes after the card's own
  // registers have been set.
  return LineDevice::openLine();
}

void KortexCardLine::seizeLine() {
  line_.driver.outPort(card(CARD_LINE), LINE_TAKEN);
  line_.clock.sleepMs(3000);  // the dial tone
}

// Pulse dialling: a digit is sent as that many pulses of 66 ms with 33 ms between them, and 0 as
// ten. A 3 takes 3 x 99 ms plus the 900 ms gap that separates it from the next digit, 1197 ms in
// all. Each pulse ends with the line taken again, so it stays held between digits.
void KortexCardLine::dialDigit(std::uint8_t digit) {
  const int pulses = digit == '0' ? 10 : digit - '0';
  for (int i = 0; i < pulses; ++i) {
    line_.driver.outPort(card(CARD_LINE), LINE_PULSE);
    line_.clock.sleepMs(66);
    line_.driver.outPort(card(CARD_LINE), LINE_TAKEN);
    line_.clock.sleepMs(33);
  }
  line_.clock.sleepMs(900);
}

bool KortexCardLine::waitCarrier() {
  const bool carrier = waitCarrierDetect();
  const std::uint16_t setup = card(CARD_SETUP);
  // Clears bit 4 and keeps the other bits as read, whether or not the carrier came: a value of
  // 37h, as openLine writes, goes back as 27h.
  line_.driver.outPort(setup, line_.driver.inPort(setup) & 0xEF);
  return carrier;
}

bool KortexCardLine::waitService() { return waitFirstData(CARD_SERVICE_TIMEOUT); }

bool KortexCardLine::signOn() { return sendAccountAndWait(); }

// Replaces the base version entirely: the line is let go on the card, and no key is sent to the
// service.
void KortexCardLine::hangUp() {
  line_.driver.setReceiveEnabled(port(), false);
  writeModemControl(0x00);
  line_.driver.outPort(card(CARD_LINE), LINE_RELEASED);
}

// --- Hayes modems ------------------------------------------------------------------------

HayesModemLine::HayesModemLine(LineContext& line) : LineDevice(line) {
  firstInitCommand = "\rATZ\r";
  secondInitCommand = "ATB2\r";
}

bool HayesModemLine::openLine() {
  writeModemControl(0x0B);
  openPort7E1();
  // Receiving has to be on before the first command, because the modem's OK comes back over the
  // same line. That answer also takes the place of the base class's UART check: a silent modem
  // fails here as a device failure.
  line_.driver.setReceiveEnabled(port(), true);
  line_.clock.sleepMs(100);
  sendString(line_, firstInitCommand);
  if (!waitForTextIgnoringCase(line_, "OK", HAYES_OK_TIMEOUT, 0)) return false;
  line_.clock.sleepMs(1000);
  sendString(line_, secondInitCommand);
  if (!waitForTextIgnoringCase(line_, "OK", HAYES_OK_TIMEOUT, 0)) return false;
  line_.clock.sleepMs(1000);
  return true;
}

// The number goes out whole and the modem does the timing, so dialDigit is not used. The pause and
// tone-wait characters are passed on as they are: "0,W3615" is sent as "ATDP,0,W3615\r".
void HayesModemLine::dial(Cp437View number) {
  sendString(line_, "ATDP,");
  sendString(line_, number);
  sendString(line_, "\r");
}

void HayesModemLine::hangUp() {
  // The escape needs a second of silence on each side of it.
  line_.clock.sleepMs(1000);
  sendString(line_, "+++");
  line_.clock.sleepMs(1100);
  sendString(line_, "ATH\r");
  // The result is ignored: with or without an OK the modem control lines are dropped next.
  // Receiving stays on until then so that the answer can be read.
  waitForTextIgnoringCase(line_, "OK", HANG_UP_OK_TIMEOUT, 10);
  writeModemControl(0x00);
  line_.driver.setReceiveEnabled(port(), false);
}

namespace {

struct HayesModel {
  std::uint8_t speedIndex;
  const char* secondCommand;  // null: the HayesModemLine one
  bool cardPortBase;          // COM3 370h, COM4 270h
  bool com3OnIrq4;
  std::uint8_t pause, toneWait;
};

// Models 3 to 9.
constexpr std::array<HayesModel, 7> HAYES_MODELS = {{
    {0, "ATZ\r", true, false, ' ', ','},
    {1, nullptr, false, false, ',', 'W'},
    {1, "ATB1\r", false, true, ',', 'W'},
    {0, "ATB1\r", false, true, ',', 'W'},
    {4, "ATB1\\N1N0S37=1\r", false, true, ',', 'W'},
    {0, "ATZ\r", false, true, ',', 'W'},
    {1, "ATL2\r", false, true, ',', 'W'},
}};

// One class per model, as the equipment list has them; they differ in their constructors.
class ConfiguredHayesLine final : public HayesModemLine {
 public:
  // The base constructors have already reset the driver's tables and set the default commands, so
  // only the differences are applied here. Index 2 is COM3 and index 3 is COM4.
  ConfiguredHayesLine(LineContext& line, const HayesModel& model) : HayesModemLine(line) {
    speedIndex = model.speedIndex;
    if (model.secondCommand) secondInitCommand = model.secondCommand;
    if (model.cardPortBase) {
      line.driver.portBase[2] = 0x370;
      line.driver.portBase[3] = 0x270;
    }
    if (model.com3OnIrq4) line.driver.portIrq[2] = PORT_IRQ4;
    pauseCharacter = model.pause;
    toneWaitCharacter = model.toneWait;
  }
};

class GenericHayesLine final : public HayesModemLine {
 public:
  GenericHayesLine(LineContext& line, int serialPort, const HayesConfiguration& hayes)
      : HayesModemLine(line) {
    speedIndex = hayes.speedIndex;
    // Only the chosen port gets the configured IRQ; the other three keep the starting values.
    line.driver.portIrq[serialPort & 3] = hayes.irq;
    secondInitCommand = hayes.command + "\r";
  }
};

}  // namespace

// The table begins at model 3, so model 4 uses its entry 1. A number outside 1 to 10 gives null,
// which callers have to check.
std::unique_ptr<LineDevice> makeLineDevice(int model, LineContext& line, int serialPort,
                                           const HayesConfiguration& hayes) {
  if (model == MODEL_MINITEL) return std::make_unique<LineDevice>(line);
  if (model == MODEL_KORTEX_CARD) return std::make_unique<KortexCardLine>(line);
  if (model >= 3 && model <= 9)
    return std::make_unique<ConfiguredHayesLine>(line, HAYES_MODELS[model - 3]);
  if (model == MODEL_GENERIC_HAYES) return std::make_unique<GenericHayesLine>(line, serialPort, hayes);
  return nullptr;
}

// --- the current device ------------------------------------------------------------------

LineControl::LineControl(LineContext& line, const BuiltInSettings& settings)
    : line_(line), settings_(settings) {
  // The port comes before the device because the generic Hayes device needs its number to place
  // the IRQ.
  setSerialPort(settings.serialPort);
  setDialPrefix(settings.dialPrefix);
  createLineDevice(settings.modemModel);
}

void LineControl::setDialPrefix(Cp437View prefix) {
  dialPrefix_ = Cp437String(prefix.substr(0, DIAL_PREFIX_MAX));
}

void LineControl::setSerialPort(int port) {
  // Keeps the number within the four table entries: 4 becomes 0.
  serialPort_ = port & 3;
  line_.driver.setCurrentPort(serialPort_);
  setUpBoard();
}

Cp437View LineControl::modelName() const {
  if (model_ < 1 || model_ > MODEL_COUNT) return {};
  return modelNames()[model_ - 1];
}

void LineControl::createLineDevice(int model,
                                   const std::function<bool(HayesConfiguration&)>& configure) {
  // The old device goes first, so that two never exist at once over the same driver tables.
  device_.reset();
  HayesConfiguration hayes{settings_.hayesSpeedIndex, settings_.hayesIrq, settings_.hayesCommand};
  if (model == MODEL_GENERIC_HAYES && configure) {
    // configure works on a copy, so values changed in a dialog that is then refused do not reach
    // the device.
    HayesConfiguration chosen = hayes;
    if (configure(chosen)) {
      hayes = chosen;
      // The dialog's command is typed text: blanks out, and never an empty command.
      Cp437String command = hayesSelectionCommand(chosen.command);
      // GenericHayesLine adds the "\r" itself, so the one added by hayesSelectionCommand is taken
      // off here.
      command.pop_back();
      hayes.command = command;
    }
  }
  device_ = makeLineDevice(model, line_, serialPort_, hayes);
  model_ = device_ ? model : 0;
  // This has to follow the construction, which rewrites portIrq, and the new model number, which
  // decides about the card.
  setUpBoard();
}

void LineControl::setUpBoard() {
  if (!line_.board) return;
  for (int com = 0; com < 4; ++com) {
    const std::uint8_t irq = line_.driver.portIrq[com];
    // Any other IRQ value is not passed on, and the board's UART keeps the line it had.
    if (irq == PORT_IRQ3 || irq == PORT_IRQ4) line_.board->setUartIrq(com, irq == PORT_IRQ3 ? 3 : 4);
    // Every port is told, not just the user's, so that a card fitted earlier on another port is
    // removed.
    line_.board->setModemCardFitted(com, model_ == MODEL_KORTEX_CARD && com == serialPort_);
  }
}

bool LineControl::establishConnection() {
  for (;;) {
    line_.driver.setCurrentPort(serialPort_);
    if (!device_) return false;
    const int code = device_->connect(dialPrefix_);
    if (code == CONNECT_OK) return true;
    // Done after a cancel as well, since the failed attempt may have left the line taken.
    device_->hangUp();
    // Keys typed during the attempt, such as one that stopped waitFirstData, are thrown away so
    // that they cannot answer the retry dialog.
    if (line_.keyboard)
      while (line_.keyboard->keyWaiting()) line_.keyboard->getKey();
    // The tests run from left to right, so after a cancel no retry is offered, and without a
    // ConnectionUi the first failure is final.
    if (code == CONNECT_CANCELLED || !line_.ui || !line_.ui->offerRetry(code)) return false;
  }
}

void LineControl::hangUpLine() {
  if (device_) device_->hangUp();
}

}  // namespace tv
