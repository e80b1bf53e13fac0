// "Lancer la réception" with the real ZAREVA.PGM in a pty, COM1 cabled to videotex-sim in the
// process (a Minitel): the keys a user types, the reception dialog, the question of dialog
// 1018, and the stock file read back by tickervue-util afterwards.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"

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

class Reception : public ::testing::Test {
 protected:
  std::string util(const std::string& arguments) {
    const std::string command = "cd '" + dir_.path() + "' && env -u TICKERVUE_INI '" + programPath("tickervue-util") +
                                "' " + arguments + " 2>/dev/null > util.out";
    EXPECT_EQ(std::system(command.c_str()), 0) << arguments;
    std::ifstream in(dir_.file("util.out"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void settings(const std::string& com1) {
    dir_.write("TICKERVUE.INI", "[reception]\nserial_port = COM1\nmodem = 1\n[serial]\nCOM1 = " + com1 + "\n");
  }
  PtyOptions app(const std::string& stockFile) const {
    PtyOptions o;
    o.argv = {programPath("ZAREVA.PGM"), stockFile};
    o.workingDirectory = dir_.path();
    o.environment["TICKERVUE_INI"] = dir_.file("TICKERVUE.INI");
    o.environment["TERM"] = "xterm-256color";
    return o;
  }
  // Recevoir les cours..., Lancer la réception, the Minitel's instructions answered.
  void launch(PtySession& s) {
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_TRUE(s.waitForText("Batir un fichier")) << s.screenText();
    s.waitQuiet();
    for (int i = 0; i < 3; ++i) s.sendKey(Key::DOWN);
    s.sendKey(Key::ENTER);
    ASSERT_TRUE(s.waitForText("Lancer la réception")) << s.screenText();
    s.sendKey(Key::ENTER);
    ASSERT_TRUE(s.waitForText("TELEPHONE: composer le 3615", 15s)) << s.screenText();
    s.send("o");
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

}  // namespace
}  // namespace tv::e2e
