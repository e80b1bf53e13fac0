// tickervue-util receive FICHIER [--unknown add|ignore] [--yes] [--line LIGNE]: the reception
// of "Lancer la réception" without a screen, for cron. The same session replays the file's
// minitel command on the line of the settings (or the one given), the received lines are
// stored with --yes, unknown stocks added or ignored as the option says. What the dialogs
// would show goes to standard error, in French.
//
// Exit codes: 0 quotes received (and stored with --yes), 1 usage or file error, 2 no
// connection, 3 nothing received.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messages/error_codes.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/host_line.h"
#include "platform/memory.h"
#include "platform/pc_serial.h"
#include "platform/settings.h"
#include "reception/line_devices.h"
#include "reception/reception_session.h"
#include "reception/serial_driver.h"
#include "sim/in_process.h"
#include "stockfile/received_quotes.h"
#include "stockfile/store.h"
#include "util/commands.h"
#include "util/host_paths.h"

namespace tv::util {

namespace {

constexpr int EXIT_STORED = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_NO_CONNECTION = 2;
constexpr int EXIT_NOTHING = 3;

const char* const RECEIVE_USAGE =
    "usage: tickervue-util receive FICHIER [--unknown add|ignore] [--yes] [--line LIGNE]\n";

void say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
std::string utf8(Cp437View text) { return toUtf8(text); }

std::string trimmed(Cp437View text) {
  std::string s = utf8(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The connection's dialogs as lines of standard error; no retry without someone to ask.
class StderrConnectionUi final : public ConnectionUi {
 public:
  void openProgress() override { say("Connexion en cours . . ."); }
  void setProgressBar(Cp437View) override {}
  bool progressCancelled() override { return false; }
  void closeProgress() override {}
  void showStatus(int) override {}
  bool minitelInstructions() override {
    say("Composer le numéro du service sur le Minitel.");
    return true;
  }
  bool offerRetry(int code) override {
    switch (code) {
      case CONNECT_NO_SERVICE: say("Connexion à Télétel 3 impossible : le service ne répond pas."); break;
      case CONNECT_SIGN_ON_FAILED:
        say("Connexion Marex Journals impossible : le service n'a pas accepté la connexion.");
        break;
      default: say("Problème  MODEM ou Minitel : vérifier le branchement et l'alimentation."); break;
    }
    failed = true;
    return false;
  }
  bool failed = false;
};

class LineReception final : public ReceptionLine {
 public:
  explicit LineReception(LineControl& control) : control_(control) {}
  bool establishConnection() override { return control_.establishConnection(); }
  void hangUpLine() override { control_.hangUpLine(); }
  bool readByte(std::uint8_t& byte) override {
    SerialDriver& d = control_.line().driver;
    return d.readByte(d.currentPort(), byte);
  }
  bool writeByte(std::uint8_t byte) override {
    SerialDriver& d = control_.line().driver;
    return d.writeByte(d.currentPort(), byte);
  }
  void setReceiveEnabled(bool enabled) override {
    SerialDriver& d = control_.line().driver;
    d.setReceiveEnabled(d.currentPort(), enabled);
  }

 private:
  LineControl& control_;
};

class StderrReceptionUi final : public ReceptionUi {
 public:
  void open() override { say("Réception en cours, patientez . . ."); }
  void datesFound(Cp437View page, Cp437View trading) override {
    say("Date de la page : " + utf8(page));
    say("Date des cours : " + utf8(trading));
  }
  void idle(const std::vector<ReceivedLine>& lines) override {
    // A line of progress every hundred lines, not one per line.
    while (reported_ + 100 <= lines.size()) {
      reported_ += 100;
      say(std::to_string(reported_) + " lignes reçues");
    }
  }
  bool offerRestart() override {
    say("Le minitel ne répond pas.");
    say("L'avez vous allumé et connecté ?");
    say("Le cable de liaison PC-minitel est-il en place ?");
    return false;
  }

 private:
  std::size_t reported_ = 0;
};

class OptionQuestions final : public ReceptionQuestions {
 public:
  explicit OptionQuestions(bool add) : add_(add) {}
  UnknownStockAnswer askUnknownStock(Cp437View name) override {
    say("Action inconnue dans le fichier : " + trimmed(name) + (add_ ? " : rajoutée" : " : ignorée"));
    UnknownStockAnswer answer;
    answer.kind = add_ ? UnknownStockAnswer::Kind::ADD : UnknownStockAnswer::Kind::IGNORE;
    return answer;
  }
  void showError(ErrorCode error) override { say(toUtf8(errorMessage(error))); }
  void progress(int done, int total) override {
    if (!started_) say("Mise à jour du fichier en cours");
    started_ = true;
    (void)done, (void)total;
  }

 private:
  bool add_;
  bool started_ = false;
};

}  // namespace

int runReceive(const Args& args) {
  std::string file, unknown = "ignore", lineText;
  bool yes = false, haveLine = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--yes") {
      yes = true;
    } else if (a == "--unknown" || a == "--line") {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "receive: valeur manquante : %s\n%s", a.c_str(), RECEIVE_USAGE);
        return EXIT_USAGE;
      }
      (a == "--unknown" ? unknown : lineText) = args[++i];
      if (a == "--line") haveLine = true;
    } else if (a.rfind("--", 0) == 0 || !file.empty()) {
      std::fprintf(stderr, "receive: argument inattendu : %s\n%s", a.c_str(), RECEIVE_USAGE);
      return EXIT_USAGE;
    } else {
      file = a;
    }
  }
  if (file.empty()) {
    std::fputs(RECEIVE_USAGE, stderr);
    return EXIT_USAGE;
  }
  if (unknown != "add" && unknown != "ignore") {
    std::fprintf(stderr, "receive: --unknown %s : add ou ignore attendu\n", unknown.c_str());
    return EXIT_USAGE;
  }

  DosFileSystem files;
  std::string problem;
  if (!mapProgramDrives(files, problem)) {
    say("receive: " + problem);
    return EXIT_USAGE;
  }
  std::error_code ec;
  const std::string start = std::filesystem::current_path(ec).string();
  BuiltInSettings settings = loadSettings(start, nullptr);
  if (haveLine) {
    std::optional<SerialLineSetting> line = parseSerialLineSetting(lineText, start);
    if (!line) {
      say("receive: --line " + lineText + " : ligne inconnue (périphérique, pty, pty:CHEMIN, tcp:HOTE:PORT ou sim)");
      return EXIT_USAGE;
    }
    settings.serialLines[settings.serialPort & 3] = *line;
  }

  RealClock clock;
  Memory memory;
  StockStore store(files, clock, memory);
  store.initStore();
  const std::string withBrs = asBytes(withDefaultExtension(asCp437(file), asCp437(std::string("BRS"))));
  std::optional<Cp437String> path = dosPathOfHost(files, withBrs, problem);
  if (!path) {
    say("receive: " + problem);
    return EXIT_USAGE;
  }
  ErrorCode e = store.openStockFile(*path);
  if (e == OK) e = store.reloadCommandBlock();
  if (e != OK) {
    say("receive: " + withBrs + " : " + toUtf8(errorMessage(e)));
    return EXIT_USAGE;
  }
  if (!store.cleanFlag())
    say("Attention : " + withBrs + " a été laissé au milieu d'une mise à jour ; vérifier les derniers cours.");
  if (commandKeys(store.commandBlock()).empty()) {
    say("receive: " + withBrs + " : pas de commande minitel dans le fichier");
    return EXIT_USAGE;
  }

  sim::registerVideotexSim(settings, [&settings] { return static_cast<int>(settings.modemModel); });
  std::unique_ptr<SerialHardware> board = SerialHardware::fromSettings(settings);
  ReceptionOutcome outcome;
  bool started = false;
  StderrConnectionUi connectionUi;
  {
    SerialDriver driver(*board, board->vectors(), clock);
    LineContext context{driver, clock, nullptr, &connectionUi, &settings.service, board.get()};
    {
      LineControl control(context, settings);
      LineReception line(control);
      StderrReceptionUi ui;
      ReceptionSession session(line, clock, ui);
      started = session.runAutomaticReception(store.commandBlock(), outcome);
    }
    driver.shutdownSerialDriver();
  }
  board.reset();
  clearInProcessLine();
  if (!started) {
    if (!connectionUi.failed) say("Connexion impossible");
    return EXIT_NO_CONNECTION;
  }
  if (outcome.cancelled) say("Réception interrompue");
  if (outcome.lines.empty()) {
    say("Aucun cours n'a été recu");
    return EXIT_NOTHING;
  }
  say(std::to_string(outcome.lines.size()) + " lignes reçues, cours du " + utf8(outcome.tradingDateText) +
      ", page du " + utf8(outcome.pageDateText));
  if (!yes) {
    say("Réception non stockée (--yes pour la stocker)");
    return EXIT_STORED;
  }
  OptionQuestions questions(unknown == "add");
  ReceptionSummary summary;
  e = storeReceivedLines(store, std::move(outcome.lines), outcome.tradingDateText, outcome.pageDateText, questions,
                         &summary);
  if (e != OK) return EXIT_USAGE;
  if (summary.abandoned) {
    say("Mise à jour abandonnée : trop d'erreurs");
    return EXIT_USAGE;
  }
  say("Réception stockée : " + std::to_string(summary.written) + " actions mises à jour, " +
      std::to_string(summary.added) + " rajoutées, " + std::to_string(summary.ignored) + " ignorées");
  return EXIT_STORED;
}

}  // namespace tv::util
