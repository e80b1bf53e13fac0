// "Lancer la réception" with the real ZAREVA.PGM in a pty, COM1 cabled to videotex-sim in the
// process (a Minitel): the keys a user types, the reception dialog, the question of dialog
// 1018, and the stock file read back by tickervue-util afterwards.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"
#include "tests/support/scratch_store.h"

namespace tv::e2e {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) out.push_back(field);
  if (!line.empty() && line.back() == ',') out.emplace_back();
  return out;
}

struct Dump {
  std::vector<std::string> names;
  std::map<std::string, std::vector<std::string>> rows;  // date -> cells
  std::vector<std::string> order;
};

Dump parseDump(const std::string& csv) {
  Dump d;
  std::stringstream in(csv);
  std::string line;
  std::getline(in, line);
  d.names = split(line);
  while (std::getline(in, line)) {
    std::vector<std::string> cells = split(line);
    if (cells.empty()) continue;
    d.order.push_back(cells[0]);
    d.rows[cells[0]] = cells;
  }
  return d;
}

// The keys of a minitel command over `pages` quote pages: choice 1, Envoi, Suite to each further
// page, and the two Connexion/Fin every recorded command ends with.
std::vector<std::uint8_t> quoteCommandKeys(int pages) {
  const std::uint8_t SEP = 0x13;
  std::vector<std::uint8_t> keys = {'1', SEP, 'A'};
  for (int page = 2; page <= pages; ++page) keys.insert(keys.end(), {SEP, 'H'});
  for (int i = 0; i < 2; ++i) keys.insert(keys.end(), {SEP, 'I'});
  return keys;
}

// The dates a dump holds that `before` did not.
std::vector<std::string> newDates(const Dump& before, const Dump& after) {
  std::vector<std::string> out;
  for (const std::string& day : after.order)
    if (!before.rows.count(day)) out.push_back(day);
  return out;
}

class Reception : public ::testing::Test {
 protected:
  std::string util(const std::string& arguments) {
    const std::string command = "cd '" + dir_.path() + "' && env -u TICKERVUE_INI '" + programPath("tickervue-util") +
                                "' " + arguments + " 2>/dev/null > util.out";
    EXPECT_EQ(std::system(command.c_str()), 0) << arguments;
    std::ifstream in(dir_.file("util.out"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The Minitel by default; `modem` lines for another equipment.
  void settings(const std::string& com1, const std::string& modem = "modem = 1\n") {
    dir_.write("TICKERVUE.INI", "[reception]\nserial_port = COM1\n" + modem + "[serial]\nCOM1 = " + com1 + "\n");
  }
  PtyOptions app(const std::string& stockFile) const {
    PtyOptions o;
    o.argv = {programPath("ZAREVA.PGM"), stockFile};
    o.workingDirectory = dir_.path();
    o.environment["TICKERVUE_INI"] = dir_.file("TICKERVUE.INI");
    o.environment["TERM"] = "xterm-256color";
    return o;
  }
  // Recevoir les cours..., Lancer la réception, the Minitel's instructions answered (a modem
  // dials by itself).
  void launch(PtySession& s, bool minitel = true) {
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_TRUE(s.waitForText("Batir un fichier")) << s.screenText();
    s.waitQuiet();
    for (int i = 0; i < 3; ++i) s.sendKey(Key::DOWN);
    s.sendKey(Key::ENTER);
    ASSERT_TRUE(s.waitForText("Lancer la réception")) << s.screenText();
    s.sendKey(Key::ENTER);
    if (!minitel) return;
    ASSERT_TRUE(s.waitForText("TELEPHONE: composer le 3615", 15s)) << s.screenText();
    s.send("o");
  }

  // A stock file made through the store, holding `days` and `stocks` (no stock for an empty
  // file) and a minitel command with `keys`, as a recording leaves it.
  void stockFile(const std::string& name, const std::vector<std::string>& days,
                 const std::vector<test::StockQuotes>& stocks, int maxQuotes, const std::vector<std::uint8_t>& keys) {
    test::DriveStore drive(dir_.path());
    const Cp437String path = asCp437("C:\\" + name);
    test::buildStockFile(drive.store, path, test::daysOf(days), stocks, maxQuotes);
    CommandBlock& command = drive.store.commandBlock();
    command.fill(0);
    const std::string commandName = "C:COURS.MTL";
    command[0] = static_cast<std::uint8_t>(commandName.size());
    std::copy(commandName.begin(), commandName.end(), command.begin() + 1);
    command[21] = 5;
    command[22] = static_cast<std::uint8_t>(keys.size() & 0xFF);
    command[23] = static_cast<std::uint8_t>(keys.size() >> 8);
    std::copy(keys.begin(), keys.end(), command.begin() + 24);
    ASSERT_EQ(drive.store.saveCommandBlock(), OK);
    ASSERT_EQ(drive.store.closeStockFile(), OK);
  }
  std::string utilInfo(const std::string& file, const std::string& field) {
    std::stringstream in(util("info " + file));
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(field + ": ", 0) == 0) return line.substr(field.size() + 2);
    return {};
  }
  // Through the reception to dialog 1018, answered Oui, and the update left to finish.
  void receiveAndStore(PtySession& s, std::chrono::seconds timeout = 60s, bool minitel = true) {
    launch(s, minitel);
    ASSERT_TRUE(s.waitForText("Stocker cette", timeout)) << s.screenText();
    s.send("o");
    ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Stocker cette") == std::string::npos; }, 10s))
        << s.screenText();
    s.waitQuiet(500ms, 30s);
    ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Mise à jour du fichier") == std::string::npos; }, 60s))
        << s.screenText();
    s.waitQuiet();
  }

  TempDir dir_;
};

// The service shows, for the two days after the demo's last, the quotes the demo had on its
// last two days: what the file must then hold is known to the quote.
TEST_F(Reception, AWholeDayIntoTheDemoFileConfirmedWithOui) {
  util("demo .");
  const Dump before = parseDump(util("dump DEMO.BRS"));
  ASSERT_GE(before.order.size(), 2u);
  const std::string& d1 = before.order[before.order.size() - 2];
  const std::string& d2 = before.order.back();
  std::string csv = before.names[0];
  for (std::size_t i = 1; i < before.names.size(); ++i) csv += "," + before.names[i];
  csv += "\n23/12/26";
  for (std::size_t i = 1; i < before.names.size(); ++i) csv += "," + before.rows.at(d1)[i];
  csv += "\n24/12/26";
  for (std::size_t i = 1; i < before.names.size(); ++i) csv += "," + before.rows.at(d2)[i];
  dir_.write("SERVICE.CSV", csv + "\n");
  settings("sim:quotes=SERVICE.CSV");

  PtySession s(app("DEMO.BRS"));
  launch(s);
  ASSERT_TRUE(s.waitForText("Réception en cours", 15s)) << s.screenText();
  ASSERT_TRUE(s.waitForText("24/12/26", 15s)) << "the page date in dialog 1028: " << s.screenText();
  ASSERT_TRUE(s.waitForText("Stocker cette", 60s)) << s.screenText();
  EXPECT_NE(s.screenText().find("Réception terminée"), std::string::npos);
  s.send("o");
  s.waitQuiet(500ms, 20s);
  EXPECT_EQ(s.screenText().find("Action inconnue"), std::string::npos) << "every stock is known";

  const Dump after = parseDump(util("dump DEMO.BRS"));
  ASSERT_TRUE(after.rows.count("23/12/26") && after.rows.count("24/12/26")) << "the two new dates";
  ASSERT_EQ(after.names, before.names);
  for (std::size_t i = 1; i < before.names.size(); ++i) {
    SCOPED_TRACE(before.names[i]);
    auto number = [](const std::string& t) { return t.empty() ? 0.0 : std::stod(t); };
    EXPECT_DOUBLE_EQ(number(after.rows.at("23/12/26")[i]), number(before.rows.at(d1)[i]));
    EXPECT_DOUBLE_EQ(number(after.rows.at("24/12/26")[i]), number(before.rows.at(d2)[i]));
  }
  // The older dates keep their quotes (the ring drops the oldest when full).
  for (const std::string& day : before.order)
    if (after.rows.count(day)) {
      EXPECT_EQ(after.rows.at(day), before.rows.at(day)) << day;
    }
}

TEST_F(Reception, UnknownStocksRajouterAndIgnorer) {
  util("demo .");
  settings("sim:fault=unknown-stocks");
  PtySession s(app("DEMO.BRS"));
  launch(s);
  ASSERT_TRUE(s.waitForText("Stocker cette", 60s)) << s.screenText();
  s.send("o");
  ASSERT_TRUE(s.waitForText("NOUVELLE VALEUR 1", 20s)) << s.screenText();
  ASSERT_TRUE(s.waitForText("Action inconnue dans le fichier")) << s.screenText();
  s.send("r");
  ASSERT_TRUE(s.waitForText("NOUVELLE VALEUR 2", 20s)) << s.screenText();
  s.send("i");
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Action inconnue") == std::string::npos; }, 20s))
      << s.screenText();
  s.waitQuiet(500ms, 10s);
  const Dump after = parseDump(util("dump DEMO.BRS"));
  std::vector<std::string> names(after.names.begin(), after.names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "NOUVELLE VALEUR 1"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "NOUVELLE VALEUR 2"), names.end());
}

TEST_F(Reception, CancelledMidReceptionStillOffersWhatCame) {
  util("demo .");
  // The service stops in the middle of a page: Annuler, and the lines so far are offered.
  settings("sim:fault=silence-mid-page");
  PtySession s(app("DEMO.BRS"));
  launch(s);
  ASSERT_TRUE(s.waitForText("Réception en cours", 15s)) << s.screenText();
  ASSERT_TRUE(s.waitForText("ACCOR", 30s)) << s.screenText();
  s.waitQuiet(1s, 10s);
  s.sendKey(Key::ESC);
  ASSERT_TRUE(s.waitForText("Stocker cette", 15s)) << s.screenText();
  EXPECT_NE(s.screenText().find("ACCOR"), std::string::npos) << s.screenText();
  s.send("n");
  s.waitQuiet();
}

TEST_F(Reception, SilenceAfterAKeyOffersRecommencer) {
  util("demo .");
  settings("sim:fault=silence-mid-page");
  PtySession s(app("DEMO.BRS"));
  launch(s);
  ASSERT_TRUE(s.waitForText("Réception en cours", 15s)) << s.screenText();
  ASSERT_TRUE(s.waitForText("Le minitel ne répond pas.", 60s)) << s.screenText();
  s.send("r");
  // A new connection: dialled again. The silent service no longer answers the sign-on, and
  // giving that up ends the reception with nothing to offer.
  ASSERT_TRUE(s.waitForText("TELEPHONE: composer le 3615", 15s)) << "dialled again: " << s.screenText();
  s.send("o");
  ASSERT_TRUE(s.waitForText("Le service n'a pas accepté la connexion.", 60s)) << s.screenText();
  s.send("a");
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Vérifier") == std::string::npos; }, 10s)) << s.screenText();
  s.waitQuiet();
  EXPECT_EQ(s.screenText().find("Stocker cette"), std::string::npos) << s.screenText();
  EXPECT_NE(s.screenText().find("Lancer la réception"), std::string::npos) << "back in the menu";
}

double quote(const Dump& d, const std::string& day, const std::string& name) {
  auto at = std::find(d.names.begin(), d.names.end(), name);
  if (at == d.names.end() || !d.rows.count(day)) return -1;
  const std::vector<std::string>& cells = d.rows.at(day);
  const auto column = static_cast<std::size_t>(at - d.names.begin());
  return column < cells.size() && !cells[column].empty() ? std::stod(cells[column]) : 0.0;
}

bool hasStock(const Dump& d, const std::string& name) {
  return std::find(d.names.begin(), d.names.end(), name) != d.names.end();
}

TEST_F(Reception, IntoAnEmptyFileEveryStockIsAddedWithoutAsking) {
  dir_.write("SERVICE.CSV", "date,ALPHA,BETA INDUSTRIE,GAMMA\n23/12/26,12.5,310,7.25\n24/12/26,13,305.5,7.3\n");
  settings("sim:quotes=SERVICE.CSV");
  stockFile("NEUF.BRS", {}, {}, 10, quoteCommandKeys(1));
  PtySession s(app("NEUF.BRS"));
  receiveAndStore(s);
  EXPECT_EQ(s.screenText().find("Action inconnue"), std::string::npos) << s.screenText();

  const Dump after = parseDump(util("dump NEUF.BRS"));
  EXPECT_EQ(after.order, (std::vector<std::string>{"23/12/26", "24/12/26"}));
  const std::map<std::string, std::pair<double, double>> served = {
      {"ALPHA", {12.5, 13}}, {"BETA INDUSTRIE", {310, 305.5}}, {"GAMMA", {7.25, 7.3}}};
  EXPECT_EQ(after.names.size(), served.size() + 1);
  for (const auto& [name, quotes] : served) {
    SCOPED_TRACE(name);
    EXPECT_DOUBLE_EQ(quote(after, "23/12/26", name), quotes.first);
    EXPECT_DOUBLE_EQ(quote(after, "24/12/26", name), quotes.second);
  }
}

// The file keeps four dates: the two received push out the two oldest, and the two it keeps
// hold their quotes.
TEST_F(Reception, AFullDateRingDropsTheOldestDates) {
  stockFile("PLEIN.BRS", {"17/12/26", "18/12/26", "21/12/26", "22/12/26"},
            {{"ALPHA", {10, 11, 12, 13}}, {"BETA", {20, 21, 22, 23}}}, 4, quoteCommandKeys(1));
  ASSERT_EQ(utilInfo("PLEIN.BRS", "dates"), "4");
  dir_.write("SERVICE.CSV", "date,ALPHA,BETA\n23/12/26,14,24\n24/12/26,15,25.5\n");
  settings("sim:quotes=SERVICE.CSV");
  PtySession s(app("PLEIN.BRS"));
  receiveAndStore(s);

  EXPECT_EQ(utilInfo("PLEIN.BRS", "dates"), "4");
  EXPECT_EQ(utilInfo("PLEIN.BRS", "clean"), "1");
  const Dump after = parseDump(util("dump PLEIN.BRS"));
  ASSERT_EQ(after.order, (std::vector<std::string>{"21/12/26", "22/12/26", "23/12/26", "24/12/26"}));
  const std::vector<std::pair<std::string, std::vector<double>>> expected = {{"ALPHA", {12, 13, 14, 15}},
                                                                             {"BETA", {22, 23, 24, 25.5}}};
  for (const auto& [name, quotes] : expected)
    for (std::size_t i = 0; i < quotes.size(); ++i)
      EXPECT_DOUBLE_EQ(quote(after, after.order[i], name), quotes[i]) << name << " " << after.order[i];
}

// Modifier+Oui gives a stock of the file the received name; Modifier+Non files the received
// quotes under the stock picked, which keeps its name. Either way the stock keeps its history.
TEST_F(Reception, UnknownStocksModifierOuiAndNon) {
  util("demo .");
  const Dump before = parseDump(util("dump DEMO.BRS"));
  settings("sim:fault=unknown-stocks");
  PtySession s(app("DEMO.BRS"));
  launch(s);
  ASSERT_TRUE(s.waitForText("Stocker cette", 60s)) << s.screenText();
  s.send("o");
  // The stock picked in dialog 1037, as dialog 1038 names it.
  auto pick = [&](bool next) -> std::string {
    s.send("m");
    if (!s.waitForText("Sélectionner l'action qui")) return {};
    if (next) s.sendKey(Key::DOWN);
    s.sendKey(Key::ENTER);
    if (!s.waitForText("Adopter le nouveau nom reçu")) return {};
    s.waitQuiet();
    for (int row = 1; row <= s.rows(); ++row) {
      const std::string text = s.rowText(row);
      const std::size_t at = text.find("Ancien nom     :");
      if (at == std::string::npos) continue;
      std::string name = text.substr(at + std::string("Ancien nom     :").size());
      name.erase(0, name.find_first_not_of(' '));
      const std::size_t end = name.find("  ");
      return name.substr(0, end == std::string::npos ? name.find_last_not_of(' ') + 1 : end);
    }
    return {};
  };
  ASSERT_TRUE(s.waitForText("NOUVELLE VALEUR 1", 20s)) << s.screenText();
  ASSERT_TRUE(s.waitForText("Action inconnue dans le fichier")) << s.screenText();
  const std::string renamed = pick(false);
  ASSERT_TRUE(hasStock(before, renamed)) << "'" << renamed << "' " << s.screenText();
  s.send("o");
  ASSERT_TRUE(s.waitForText("NOUVELLE VALEUR 2", 20s)) << s.screenText();
  const std::string kept = pick(true);
  ASSERT_TRUE(hasStock(before, kept)) << "'" << kept << "' " << s.screenText();
  ASSERT_NE(kept, renamed);
  s.send("n");
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Action inconnue") == std::string::npos; }, 20s))
      << s.screenText();
  s.waitQuiet(500ms, 10s);

  const Dump after = parseDump(util("dump DEMO.BRS"));
  EXPECT_EQ(after.names.size(), before.names.size());
  EXPECT_FALSE(hasStock(after, renamed));
  EXPECT_TRUE(hasStock(after, "NOUVELLE VALEUR 1"));
  EXPECT_TRUE(hasStock(after, kept));
  EXPECT_FALSE(hasStock(after, "NOUVELLE VALEUR 2"));
  const std::vector<std::string> added = newDates(before, after);
  ASSERT_EQ(added.size(), 2u);
  // The service quotes NOUVELLE VALEUR k at 10k the day before and 10k + 0.5 on the page's day.
  EXPECT_DOUBLE_EQ(quote(after, added[0], "NOUVELLE VALEUR 1"), 10);
  EXPECT_DOUBLE_EQ(quote(after, added[1], "NOUVELLE VALEUR 1"), 10.5);
  EXPECT_DOUBLE_EQ(quote(after, added[0], kept), 20);
  EXPECT_DOUBLE_EQ(quote(after, added[1], kept), 20.5);
  for (const std::string& day : before.order)
    if (after.rows.count(day)) {
      EXPECT_DOUBLE_EQ(quote(after, day, "NOUVELLE VALEUR 1"), quote(before, day, renamed)) << day;
      EXPECT_DOUBLE_EQ(quote(after, day, kept), quote(before, day, kept)) << day;
    }
}

// 1010 rows on 57 pages: the PC keeps the first 1000 lines, and an empty file takes them all.
// A Hayes modem at 9600 baud brings them in a minute (a Minitel's 1200 would take six).
TEST_F(Reception, MoreThanAThousandRowsKeepTheFirstThousand) {
  util("demo .");
  settings("sim:fault=many-rows", "modem = 10\nhayes_speed = 9600\n");
  stockFile("GRAND.BRS", {}, {}, 3, quoteCommandKeys(57));
  PtySession s(app("GRAND.BRS"));
  receiveAndStore(s, 180s, false);

  EXPECT_EQ(utilInfo("GRAND.BRS", "stocks"), "1000");
  const Dump after = parseDump(util("dump GRAND.BRS"));
  ASSERT_EQ(after.names.size(), 1001u);
  // The rows come in their order, the generated ones last: those kept run from 1 without a gap.
  int others = 0, highest = 0;
  std::vector<bool> seen(1001, false);
  for (std::size_t i = 1; i < after.names.size(); ++i) {
    if (after.names[i].rfind("VALEUR ", 0) != 0) {
      ++others;
      continue;
    }
    const int k = std::stoi(after.names[i].substr(7));
    ASSERT_TRUE(k >= 1 && k <= 1000) << after.names[i];
    seen[static_cast<std::size_t>(k)] = true;
    highest = std::max(highest, k);
  }
  EXPECT_EQ(others + highest, 1000);
  EXPECT_EQ(std::count(seen.begin() + 1, seen.begin() + highest + 1, true), highest);
}

}  // namespace
}  // namespace tv::e2e
