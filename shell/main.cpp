// ZAREVA.PGM on the user's terminal: the real clock, the DOS drives over the start directory
// and the settings' drive table, the settings file over the built-in block, and the terminal
// standing for the PC's screen, keyboard, mouse and speaker.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/host.h"
#include "platform/memory.h"
#include "platform/pc_serial.h"
#include "platform/settings.h"
#include "platform/terminal.h"
#include "shell/application.h"
#include "sim/in_process.h"
#include "tv_version.h"

namespace {

const char* const HELP =
    "Usage : ZAREVA.PGM [FICHIER] [/M] [/D] [/H]\n"
    "        ZAREVA.PGM --help | --version\n"
    "Le programme TICKERVUE : fichiers d'actions, graphiques, formules et hit parades,\n"
    "portefeuilles, réception des cours ; dans un terminal d'au moins 80 colonnes sur\n"
    "25 lignes. D'ordinaire lancé par tickervue.\n"
    "\n"
    "  FICHIER  fichier d'actions ouvert au départ (.BRS ajouté quand il n'a pas\n"
    "           d'extension) ; sans paramètre, ceux des réglages [files]\n"
    "  /M       écran monochrome\n"
    "  /D       lecteurs listés sans être essayés\n"
    "  /H       touche Impr. écran laissée au système\n"
    "\n"
    "C: est le répertoire de départ, sauf si la section [drives] des réglages dit\n"
    "autrement. Réglages : $TICKERVUE_INI, sinon TICKERVUE.INI du répertoire de départ,\n"
    "sinon ~/.config/tickervue/tickervue.ini. Ctrl-Q quitte depuis les menus.\n";

// Interrupt 5 on the terminal: the key of the settings runs what is installed, and with
// nothing installed the key is not taken at all.
class TerminalPrintScreen final : public tv::PrintScreenVector {
 public:
  TerminalPrintScreen(tv::Terminal& terminal, std::string key) : terminal_(terminal), key_(std::move(key)) {}
  Handler exchange(Handler handler) override {
    Handler previous = std::move(current_);
    current_ = std::move(handler);
    terminal_.setPrintScreenKey(current_ ? key_ : std::string(), current_);
    return previous;
  }

 private:
  tv::Terminal& terminal_;
  std::string key_;
  Handler current_;
};

}  // namespace

int main(int argc, char** argv) {
  // Only these exact words: parameter 1 is otherwise a stock file name, and the program's own
  // switches begin with "/".
  if (argc >= 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(HELP, stdout);
    return 0;
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--version") {
    std::puts("ZAREVA.PGM (TICKERVUE pour Linux) " TICKERVUE_VERSION);
    return 0;
  }

  std::string startDirectory;
  {
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) startDirectory = buffer.data();
  }
  if (startDirectory.empty()) {
    std::fputs("ZAREVA.PGM: répertoire courant illisible\n", stderr);
    return 1;
  }

  std::string warnings;
  const tv::BuiltInSettings settings = tv::loadSettings(startDirectory, &warnings);
  // Said before the terminal is taken over, so that it stays readable after the run, and
  // shown again in the program at start-up.
  if (!warnings.empty()) std::fputs(warnings.c_str(), stderr);

  tv::DosFileSystem files;
  files.mapDrive('C', startDirectory);
  tv::applyDriveSettings(settings, files);

  // The serial ports and their lines. A pty of our own is made now and its path said here,
  // where it stays readable after the run, so that a far end can be started on it.
  // `[serial] COMn = sim`: videotex-sim in this process, playing the equipment the menu has
  // chosen when the line opens.
  tv::Application* running = nullptr;
  tv::sim::registerVideotexSim(settings, [&running, &settings] {
    return running ? running->lines().control().model() : static_cast<int>(settings.modemModel);
  });
  std::unique_ptr<tv::SerialHardware> serial = tv::SerialHardware::fromSettings(settings);
  for (std::size_t com = 0; com < tv::SERIAL_PORT_COUNT; ++com) {
    const tv::SerialLineSetting& line = settings.serialLines[com];
    if (line.kind != tv::SerialLineSetting::Kind::PTY || !line.device.empty()) continue;
    if (serial->openLine(static_cast<int>(com)))
      std::fprintf(stderr, "ZAREVA.PGM : %s = pty %s\n", tv::SERIAL_PORT_NAMES[com],
                   serial->lineDescription(static_cast<int>(com)).c_str());
    else
      std::fprintf(stderr, "ZAREVA.PGM : %s : %s\n", tv::SERIAL_PORT_NAMES[com],
                   serial->lineError(static_cast<int>(com)).c_str());
  }

  const tv::CommandLine commandLine(argc, argv);
  tv::RealClock clock;
  tv::Memory memory;
  tv::TextScreen text;

  std::string error;
  std::unique_ptr<tv::Terminal> terminal = tv::Terminal::open(text, tv::TerminalOptions{}, error);
  if (!terminal) {
    std::fprintf(stderr, "ZAREVA.PGM: %s\n", error.c_str());
    return 1;
  }

  // A wait shows what was drawn before it (a message left up for a moment, a tone).
  tv::FlushingClock waits(clock, *terminal, text);
  tv::HostPrinter printer(settings.printers);
  TerminalPrintScreen printScreen(*terminal, settings.printScreenKey);
  tv::Host host{files,     waits,     memory,    settings, commandLine,
                text,      *terminal, *terminal, *terminal, printer};
  int exitCode = 0;
  {
    tv::ApplicationOptions options;
    if (const auto video = tv::processEnvironment("VIDEO")) options.videoVariable = tv::fromUtf8(*video);
    options.settingsWarnings = warnings;
    options.printScreen = &printScreen;
    options.serial = serial.get();
    tv::Application application(host, std::move(options));
    running = &application;
    // The chart screens: the terminal shows the card's graphics modes as the settings say.
    terminal->attachVideo(application.video(), static_cast<tv::GraphicsOutput>(settings.graphicsOutput));
    // Ctrl-C stands for Ctrl-Break: the program ends with exit code 255 after saying so.
    tv::Terminal& term = *terminal;
    term.setBreakHandler([&application, &term] {
      application.errors().reportExit(255);
      application.shutDown();
      term.flush();
      std::exit(255);
    });
    exitCode = application.run();
    running = nullptr;
    term.flush();
    term.setBreakHandler([] { std::exit(255); });
    term.detachVideo();  // the card goes with the application
  }
  terminal.reset();  // the terminal as it was found
  return exitCode;
}
