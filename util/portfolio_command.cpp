// tickervue-util portfolio PRF [show | journal [--alpha] | create [--force] |
//                               add NOM [--stock-file BRS] |
//                               record achat|vente|dividende NOM JJ/MM/AA MONTANT [NOMBRE] |
//                               refresh]
// The portfolio commands of ZAREVA.PGM without their dialogs, on the portfolio core: the same
// file, the same checks, the same listings. Stock-file paths inside a portfolio are DOS paths
// on the program's drives, which this tool maps as the program does, so a portfolio made in
// either works in the other. Messages in French on standard error; exit 0, or 1.
#include <cstdio>
#include <optional>
#include <string>

#include "messages/error_codes.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/memory.h"
#include "portfolio/listings.h"
#include "portfolio/portfolio.h"
#include "portfolio/refresh.h"
#include "stockfile/number_text.h"
#include "stockfile/store.h"
#include "util/commands.h"
#include "util/host_paths.h"

namespace tv::util {

namespace {

const char* const USAGE =
    "usage: tickervue-util portfolio PRF [show | journal [--alpha] | create [--force] |\n"
    "                                     add NOM [--stock-file BRS] |\n"
    "                                     record achat|vente|dividende NOM JJ/MM/AA MONTANT [NOMBRE] |\n"
    "                                     refresh]";

int say(const std::string& text) {
  std::fprintf(stderr, "portfolio: %s\n", text.c_str());
  return 1;
}

std::string message(ErrorCode code) { return toUtf8(errorMessage(code)); }

std::string trimmed(Cp437View name) {
  const std::size_t end = name.find_last_not_of(' ');
  return toUtf8(end == Cp437View::npos ? Cp437View() : name.substr(0, end + 1));
}

void printLines(const std::vector<ListingLine>& lines) {
  for (const ListingLine& line : lines) std::printf("%s\n", toUtf8(line.text).c_str());
}

struct Tool {
  DosFileSystem files;
  RealClock clock;
  Memory memory;
  StockStore store{files, clock, memory};
  Portfolio portfolio{files, memory, store};
  std::string hostPath;  // the portfolio as given, with its extension
  Cp437String path;
  std::string problem;

  // The messages about the portfolio file name it first.
  int fail(ErrorCode code) const { return say(hostPath + " : " + message(code)); }

  int load() {
    if (ErrorCode error = portfolio.loadPortfolio(path); error != OK) return fail(error);
    if (ErrorCode error = portfolio.ensureJournal(); error != OK) return fail(error);
    return 0;
  }

  // The entry holding the name, or 0.
  int entryOf(Cp437View name) const {
    const Cp437String stored = portfolioStockName(name);
    for (int k = 1; k <= MAX_PORTFOLIO_STOCKS; ++k) {
      const PortfolioStock& stock = portfolio.header()->stocks[static_cast<std::size_t>(k - 1)];
      if (!stock.name.empty() && portfolioStockName(stock.name) == stored) return k;
    }
    return 0;
  }
};

// Missing files and stocks left unrefreshed are named; nothing is asked.
struct QuietRefresh : QuoteRefresh {
  std::optional<Cp437String> replaceMissingFile(Cp437View path, ErrorCode error) override {
    say(toUtf8(path) + " : " + message(error) + std::string(" ; ses actions gardent leur cours"));
    return std::nullopt;
  }
  void manualUpdate(PortfolioStock& stock, bool fileFound) override {
    say(trimmed(stock.name) +
        (fileFound ? std::string(" : absente de son fichier d'actions, cours inchangé")
                   : std::string(" : action manuelle, cours inchangé")));
  }
  void seriesError(ErrorCode error) override { say(message(error)); }
};

int show(Tool& t) {
  if (int code = t.load()) return code;
  printLines(valuationLines(*t.portfolio.header()));
  return 0;
}

int journal(Tool& t, bool alpha) {
  if (int code = t.load()) return code;
  std::vector<ListingLine> lines = journalLines(*t.portfolio.header(), t.portfolio.chronologicalJournal());
  if (alpha) sortJournalByName(lines);
  printLines(lines);
  return 0;
}

int create(Tool& t, bool force) {
  if (!force && t.files.exists(t.path)) return say(t.hostPath + std::string(" : ce fichier existe déjà (--force pour le remplacer)"));
  if (ErrorCode error = t.portfolio.createPortfolio(t.path); error != OK) return t.fail(error);
  return 0;
}

int add(Tool& t, const std::string& name, const std::optional<std::string>& stockFile) {
  if (int code = t.load()) return code;
  const Cp437String typed = fromUtf8(name);
  if (typed.find_first_not_of(' ') == Cp437String::npos) return say(message(ERR_BAD_STOCK));
  bool inFile = false;
  if (stockFile) {
    const std::string file = asBytes(withDefaultExtension(asCp437(*stockFile), "BRS"));
    const std::optional<Cp437String> dos = dosPathOfHost(t.files, file, t.problem);
    if (!dos) return say(t.problem);
    if (ErrorCode error = t.store.openStockFile(*dos); error != OK) return say(file + " : " + message(error));
    inFile = t.store.findStockByName(portfolioStockName(typed)) > 0;
  }
  if (t.portfolio.header()->stockCount >= MAX_PORTFOLIO_STOCKS)
    return say(std::string("Cette opération est impossible car le portefeuille est plein."));
  int entry = 0;
  if (ErrorCode error = t.portfolio.addPortfolioStock(typed, entry); error != OK) return t.fail(error);
  if (!inFile) {
    if (stockFile) say(name + std::string(" : absente du fichier d'actions, introduite comme action manuelle"));
    return 0;
  }
  bool linked = false;
  if (ErrorCode error = t.portfolio.linkToOpenStockFile(entry, linked); error != OK) return t.fail(error);
  if (!linked)
    say(name + std::string(" : les 20 fichiers d'actions du portefeuille sont pris, introduite comme action manuelle"));
  return 0;
}

int record(Tool& t, const Args& a) {
  // a: kind, name, date, amount[, shares]
  JournalRecord operation;
  if (a[0] == "achat") {
    operation.kind = OperationKind::PURCHASE;
  } else if (a[0] == "vente") {
    operation.kind = OperationKind::SALE;
  } else if (a[0] == "dividende") {
    operation.kind = OperationKind::DIVIDEND;
  } else {
    return say(USAGE);
  }
  const bool dividend = operation.kind == OperationKind::DIVIDEND;
  if (a.size() != (dividend ? 4u : 5u)) return say(USAGE);
  if (int code = t.load()) return code;
  const int entry = t.entryOf(fromUtf8(a[1]));
  if (entry == 0) return say(a[1] + std::string(" : cette action n'est pas dans le portefeuille"));
  operation.stock = static_cast<std::uint8_t>(entry);
  operation.date = typedDate(fromUtf8(a[2]));
  if (operation.date == 0) return say(message(ERR_BAD_DATE) + " : " + a[2]);
  const std::optional<double> amount = parseNumber(fromUtf8(a[3]));
  const char* const badNumber = "Nombre incorrect";
  if (!amount) return say(std::string(badNumber) + " : " + a[3]);
  operation.amount = *amount;
  if (!dividend) {
    const std::optional<long> shares = parseInteger(fromUtf8(a[4]));
    if (!shares || *shares < INT16_MIN || *shares > INT16_MAX) return say(std::string(badNumber) + " : " + a[4]);
    operation.shares = static_cast<std::int16_t>(*shares);
  }
  if (t.portfolio.checkOperation(operation) != OperationCheck::ACCEPTED) return say(badNumber);
  if (ErrorCode error = t.portfolio.recordOperation(operation); error != OK) return t.fail(error);
  return 0;
}

int refresh(Tool& t) {
  if (int code = t.load()) return code;
  QuietRefresh quiet;
  if (ErrorCode error = updatePortfolioQuotes(t.portfolio, t.store, t.files, quiet); error != OK)
    return t.fail(error);
  return 0;
}

}  // namespace

int runPortfolio(const Args& args) {
  Args rest;
  bool force = false;
  bool alpha = false;
  std::optional<std::string> stockFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--force") {
      force = true;
    } else if (args[i] == "--alpha") {
      alpha = true;
    } else if (args[i] == "--stock-file") {
      if (i + 1 >= args.size()) return say("valeur manquante : --stock-file");
      stockFile = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      return say("option inconnue : " + args[i]);
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.empty()) return say(USAGE);
  const std::string action = rest.size() > 1 ? rest[1] : "show";
  const Args operands(rest.begin() + std::min<std::size_t>(rest.size(), 2), rest.end());
  // Options belong to one action each.
  if ((force && action != "create") || (alpha && action != "journal") || (stockFile && action != "add"))
    return say(USAGE);

  Tool t;
  if (!mapProgramDrives(t.files, t.problem)) return say(t.problem);
  t.store.initStore();
  t.portfolio.initPortfolio();
  t.hostPath = asBytes(withDefaultExtension(asCp437(rest[0]), "PRF"));
  const std::optional<Cp437String> dos = dosPathOfHost(t.files, t.hostPath, t.problem);
  if (!dos) return say(t.problem);
  t.path = *dos;

  if (action == "show" && operands.empty()) return show(t);
  if (action == "journal" && operands.empty()) return journal(t, alpha);
  if (action == "create" && operands.empty()) return create(t, force);
  if (action == "add" && operands.size() == 1) return add(t, operands[0], stockFile);
  if (action == "record" && !operands.empty()) return record(t, operands);
  if (action == "refresh" && operands.empty()) return refresh(t);
  return say(USAGE);
}

}  // namespace tv::util
