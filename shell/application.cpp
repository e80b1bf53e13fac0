/*
 * Builds the program's subsystems, wires them together and runs the command loop. The constructor
 * links the objects and sets up the serial line; startUp then initialises them, loads the dialogs,
 * defines the menus, binds the commands and opens the first files. After that, runOnce takes a
 * command code from the menus and hands it to commands_, where the subsystems registered their
 * handlers. started_ records whether shutDown still has something to undo, so run and the
 * destructor can both call it.
 */
#include "shell/application.h"

#include <string>

#include "platform/dos_names.h"
#include "resources/dialog_resource_bytes.h"
#include "shell/start_notice.h"
#include "sim/in_process.h"

namespace tv {

namespace {

MenuSettingTexts menuTextsOf(const BuiltInSettings& settings) {
  MenuSettingTexts texts;
  // A port number beyond the table falls back to the first name instead of reading past the end.
  texts.portName = SERIAL_PORT_NAMES[settings.serialPort < SERIAL_PORT_COUNT ? settings.serialPort : 0];
  texts.modemName = equipmentName(settings.modemModel);
  texts.dialPrefix = settings.dialPrefix;
  return texts;
}

}  // namespace

StartFiles startFiles(const std::vector<Cp437String>& given, const BuiltInSettings& settings) {
  // The launcher always passes three parameters, blank when the user gave fewer; DOS made no
  // parameter of a blank, and neither do we.
  std::vector<Cp437String> parameters;
  for (const Cp437String& parameter : given)
    if (parameter.find_first_not_of(' ') != Cp437String::npos) parameters.push_back(parameter);
  StartFiles files;
  // The settings' defaults apply when no parameter is left after the blanks are dropped. A lone
  // "/H" therefore opens neither the default stock file nor the default portfolio.
  if (parameters.empty()) {
    if (!settings.defaultStockFile.empty())
      files.stockFile = withDefaultExtension(settings.defaultStockFile, "BRS");
    if (!settings.defaultPortfolio.empty())
      files.portfolio = withDefaultExtension(settings.defaultPortfolio, "PRF");
    return files;
  }
  // Later parameters are not looked at for files, and a portfolio cannot be named this way.
  const Cp437String& first = parameters.front();
  if (!first.empty() && first.front() != '/') files.stockFile = withDefaultExtension(first, "BRS");
  return files;
}

Cp437String equipmentName(int model) {
  static const char* const NAMES[] = {
      "Minitel avec câble",  "KORTEX KX-TEL2",     "KORTEX 1200/2400",
      "OLITEC 75/1200/2400", "LCE TEL2/123P/124P", "LCE 123/124",
      "LCE 125",             "PNB Missouri/Arkans.", "PNB Niagara/Amazone",
      "Modem HAYES"};
  // Models are numbered from 1, so model 10 reads NAMES[9]; any number outside 1 to 10 is shown as
  // the first entry.
  if (model < 1 || model > 10) model = 1;
  return fromUtf8(NAMES[model - 1]);
}

// Members are initialised in the order the class declares them, so each must be declared after
// those it is given by reference. dialogs_ receives resource_ while it is still empty; startUp
// fills it before the first panels and menus are set up.
Application::Application(Host& host, ApplicationOptions options)
    : host_(host),
      screen_(host, screenConfigFrom(host.settings, host.commandLine, std::move(options.videoVariable),
                                     std::move(options.hardware))),
      windows_(screen_),
      dialogs_(screen_, windows_, resource_),
      errors_(dialogs_, host.files),
      printBoxes_(dialogs_),
      printer_(host.printer, printBoxes_),
      graphics_(video_, host.memory),
      menus_(screen_, windows_),
      store_(host.files, host.clock, host.memory),
      selector_(dialogs_, errors_, host.files, listItems_),
      portfolio_(host.files, host.memory, store_),
      context_{dialogs_, errors_, selector_, listItems_, host.files, windows_, screen_, host.clock},
      stockFiles_(context_, store_),
      portfolios_(context_, portfolio_, store_, stockFiles_),
      formulas_(context_, store_, stockFiles_, portfolio_, host.memory),
      charts_(context_, store_, stockFiles_, menus_, graphics_, host.memory, printer_, printBoxes_),
      settingsWarnings_(std::move(options.settingsWarnings)),
      printScreen_(options.printScreen) {
  SerialHardware* serial = options.serial;
  if (!serial) {
    // `[serial] COMn = sim` on ports of our own: videotex-sim in this process, playing the
    // equipment chosen when the line opens.
    sim::registerVideotexSim(host.settings, [this] {
      return lines_ ? lines_->control().model() : host_.settings.modemModel;
    });
    registeredSim_ = true;
    ownSerial_ = SerialHardware::fromSettings(host.settings);
    serial = ownSerial_.get();
  }
  // These objects depend on each other in this order: the recording line wraps the control inside
  // lines_, and recording_ uses that wrapper. The header declares ownSerial_ first and the others
  // in the same sequence, so destruction runs backwards and the hardware outlives its users.
  lines_ = std::make_unique<LineCommands>(context_, *serial, host.keyboard, host.settings);
  recordingLine_ = std::make_unique<LineControlRecordingLine>(lines_->control());
  recording_ = std::make_unique<RecordingCommands>(context_, store_, *recordingLine_);
  // recording_ is looked up when the command runs, which closes the loop between two objects that
  // need each other.
  lines_->setRecording([this] { recording_->recordMinitelCommand(); });
  reception_ = std::make_unique<ReceptionCommands>(context_, lines_->control(), stockFiles_.received());
}

Application::~Application() {
  // Covers a caller that used startUp without run, or a run that left early. After a normal run
  // started_ is already false.
  if (started_) shutDown();
  if (registeredSim_) clearInProcessLine();
}

int Application::run() {
  startUp();
  while (runOnce()) {
  }
  shutDown();
  return 0;
}

void Application::startUp() {
  // Lowest layer first: mouse, screen and keyboard, window stack, dialogs, error reporting,
  // the printer, menus, then the stock-file store and what sits on it.
  screen_.mouseInit();
  screen_.initScreen();
  errors_.installErrorHandling(host_.commandLine.noDriveProbing());
  printer_.initPrinter(host_.settings);
  // "/H" leaves the key to the system: nothing of ours is installed on it.
  if (printScreen_ != nullptr && !host_.commandLine.printScreenLeftToSystem())
    printer_.installPrintScreen(*printScreen_, host_.screen);
  // The adapter is asked for after initScreen, and the card and the graphics are given the same
  // answer.
  video_.install(screen_.adapter());
  graphics_.initGraphics(screen_.adapter(), host_.settings);
  graphics_.setPrintScreenPrinter(&printer_);
  menus_.clearMenus();
  store_.initStore();
  portfolio_.initPortfolio();
  charts_.initChart(host_.settings);
  stockFiles_.initStockFileCommands();
  stockFiles_.quotes().setPrinter(&printer_);
  stockFiles_.stockList().setPrinter(&printer_);
  formulas_.setPrinter(&printer_);
  // Passed as a callback, so formulas can ask whether a key is waiting without knowing the host.
  formulas_.setKeyWaiting([this] { return host_.keyboard.keyWaiting(); });
  formulas_.setChart(&charts_, &graphics_, &printBoxes_);
  stockFiles_.exports().setCharset(host_.settings.exportCharset == ExportCharset::CP1252 ? NameCharset::CP1252
                                                                                         : NameCharset::CP437);
  stockFiles_.setPortfolioRelease([this] { portfolio_.releasePortfolioBuffers(); });
  portfolios_.setPrinter(&printer_);
  // From here on, leaving by any path makes the destructor restore the screen and the Print Screen
  // key.
  started_ = true;

  // A block that does not load leaves every dialog empty; the program still runs.
  loadDialogResource(dialogResourceBytes(), resource_);

  stockFiles_.pushStockFilePanel();
  portfolios_.pushPortfolioPanel();
  // The menus must be defined before the chart commands rewrite their own item texts, and both
  // come before the root menu is opened.
  defineShellMenus(menus_, menuTextsOf(host_.settings));
  charts_.updateChartMenuTexts();
  menus_.openMenu(ROOT_MENU);
  // Binding after the root menu opens is early enough, because no code is dispatched until
  // runOnce.
  bindCommands();
  // Before the files: the settings may be why one of them does not open.
  std::vector<Cp437String> notice = startNoticeLines(settingsWarnings_, host_.settings.settingsFile);
  // The pty line joins the other notices, so the user sees a single box.
  if (std::optional<Cp437String> pty = ptyNotice()) notice.push_back(*pty);
  showStartNotice(screen_, windows_, notice);
  openStartFiles();
}

void Application::openStartFiles() {
  const StartFiles files = startFiles(host_.commandLine.parameters(), host_.settings);
  // An empty name means there is nothing to open; others are made full paths first. The portfolio
  // name can be filled only from the settings' defaults.
  if (!files.stockFile.empty()) stockFiles_.useStockFile(host_.files.fullPath(files.stockFile));
  if (!files.portfolio.empty()) portfolios_.loadStartPortfolio(host_.files.fullPath(files.portfolio));
}

void Application::bindCommands() {
  commands_.bind(cmd::INFORMATION, [this] { dialogs_.messageBox(DIALOG_INFORMATION); });
  stockFiles_.bindCommands(commands_);
  portfolios_.bindCommands(commands_);
  formulas_.bindCommands(commands_);
  charts_.bindCommands(commands_);
  lines_->bindCommands(commands_);
  reception_->bindCommands(commands_);
  // Called when the port, modem or dial prefix texts change. Items 3 to 5 are worded alike in both
  // menus, while item 1 differs: reception in one, communication in the other. The texts are read
  // from the line control at each call, not from the settings used at start.
  lines_->setMenuTextsChanged([this] {
    LineControl& line = lines_->control();
    for (int menu : {RECEIVE_MENU, MINITEL_MENU}) {
      menus_.setMenuItem(menu, 3, portItemText(lines_->portName()), 1, true);
      menus_.setMenuItem(menu, 4, modemItemText(line.modelName()), 1, true);
      menus_.setMenuItem(menu, 5, prefixItemText(line.dialPrefix()), PREFIX_ITEM_HOT_POS, true);
    }
    menus_.setMenuItem(RECEIVE_MENU, 1, receptionItemText(line.dialPrefix()), 1, true);
    menus_.setMenuItem(MINITEL_MENU, 1, communicationItemText(line.dialPrefix()), 1, true);
  });
}

// A pty the program makes for the user's port is of no use until someone knows its path: it
// is opened at start and its path shown in the start-up box.
std::optional<Cp437String> Application::ptyNotice() {
  const int port = lines_->control().serialPort();
  const SerialLineSetting& setting = host_.settings.serialLines[static_cast<std::size_t>(port)];
  // Applies to a pty for which the settings name no device. A line with a named device, or of
  // another kind, yields no notice, and neither does one that fails to open.
  if (setting.kind != SerialLineSetting::Kind::PTY || !setting.device.empty()) return std::nullopt;
  SerialHardware& serial = lines_->board();
  if (!serial.openLine(port)) return std::nullopt;
  return Cp437String(lines_->portName()) + Cp437String(" : pty ") +
         fromUtf8(serial.lineDescription(port)) + fromUtf8(", la ligne du Minitel ou du modem");
}

bool Application::runOnce() {
  const CommandCode code = menus_.runMenu();
  // Quitting is decided here and never reaches the command table.
  if (code == cmd::QUIT) return false;
  commands_.dispatch(code);
  return true;
}

void Application::shutDown() {
  if (!started_) return;
  // Cleared before the work starts, so a second call, such as the destructor's after run, does
  // nothing.
  started_ = false;
  printer_.restorePrintScreen();
  store_.releaseSeriesCache();
  // The screen is restored last, after the key and the series cache have been released.
  screen_.restoreScreen();
}

}  // namespace tv
