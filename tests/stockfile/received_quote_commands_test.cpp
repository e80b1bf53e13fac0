// The dialogs around storing a reception, in whole sessions of the application run headless:
// the received lines offered with 1018, the unknown stocks through 1016, 1037 and 1038.
#include <gtest/gtest.h>

#include "stockfile/commands/stock_file_commands.h"
#include "tests/shell/session_rig.h"
#include "tests/support/scratch_store.h"

namespace tv {
namespace {

using test::key;
using test::probe;

ReceivedLine line(const char* name, double reference, double latest) {
  ReceivedLine l;
  l.reference = reference;
  l.latest = latest;
  l.text = receivedLineText(asCp437(name), reference, latest);
  return l;
}

struct ReceptionSession {
  ReceptionSession() {
    s.makeStockFile("DEMO.BRS", test::daysOf({"28/01/93", "29/01/93"}),
                    {{"ACCOR", {500, 501}}, {"BIC", {80, 81}}});
    app = &s.start();
  }
  // The reception arrives as the first thing the main loop hears of.
  test::ScriptStep offer(std::vector<ReceivedLine> lines) {
    return probe([this, lines] {
      ReceptionResult r;
      r.pageDateText = asCp437("03/02/93");
      r.tradingDateText = asCp437("02/02/93");
      r.lines = lines;
      app->stockFiles().received().offerReception(std::move(r));
    });
  }
  std::vector<double> quotes(const char* name) {
    Cp437String padded = asCp437(name);
    padded.resize(STOCK_NAME_LENGTH, ' ');
    StockStore& store = app->store();
    int stock = store.findStockByName(padded);
    EXPECT_GT(stock, 0) << name;
    if (stock <= 0) return {};
    store.releaseSeriesCache();
    EXPECT_EQ(store.loadSeries(stock), OK);
    return std::vector<double>(store.currentSeries()->quotes.begin(),
                               store.currentSeries()->quotes.begin() + store.dateCount());
  }
  int liveStocks() {
    int n = 0;
    for (const auto& e : app->store().entries()) n += e.live() ? 1 : 0;
    return n;
  }

  test::Session s{{"DEMO"}};
  Application* app = nullptr;
};

using Quotes = std::vector<double>;

TEST(ReceptionDialogs, OuiStoresAndEachUnknownStockIsAsked) {
  ReceptionSession r;
  std::string offered, unknown, adopt;
  r.s.play({r.offer({line("ACCOR", 505, 512), line("BICH", 82, 83), line("NEWCO", 10, 11), line("ZED", 5, 6)}),
            probe([&] { offered = r.s.screenText(); }), key('o'),
            // BICH: Modifier, BIC picked, Annuler goes back to 1016; again, and Oui renames BIC.
            probe([&] { unknown = r.s.screenText(); }), key('m'), key(KEY_END), key(KEY_ENTER), key(KEY_ESC),
            key('m'), key(KEY_END), key(KEY_ENTER), probe([&] { adopt = r.s.screenText(); }), key('o'),
            key('r'),  // NEWCO: Rajouter
            key('i'),  // ZED: Ignorer
            key(KEY_CTRL_Q)});
  r.s.runToEnd();
  EXPECT_NE(offered.find("Réception terminée"), std::string::npos) << offered;
  EXPECT_NE(offered.find("02/02/93"), std::string::npos) << offered;
  EXPECT_NE(offered.find("03/02/93"), std::string::npos) << offered;
  EXPECT_NE(offered.find("ACCOR                 505.00    512.00   1.4"), std::string::npos) << offered;
  EXPECT_NE(offered.find("NEWCO                  10.00     11.00  10.0%"), std::string::npos) << offered;
  EXPECT_NE(offered.find("Stocker cette"), std::string::npos) << offered;
  EXPECT_NE(unknown.find("Action inconnue dans le fichier :"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("BICH"), std::string::npos) << unknown;
  EXPECT_NE(adopt.find("Ancien nom     : BIC"), std::string::npos) << adopt;
  EXPECT_NE(adopt.find("Nom reçu       : BICH"), std::string::npos) << adopt;

  EXPECT_EQ(r.app->store().dateCount(), 4);
  EXPECT_EQ(r.quotes("ACCOR"), (Quotes{500, 501, 505, 512}));
  EXPECT_EQ(r.quotes("BICH"), (Quotes{80, 81, 82, 83}));
  EXPECT_EQ(r.quotes("NEWCO"), (Quotes{0, 0, 10, 11}));
  EXPECT_EQ(r.liveStocks(), 3);
  EXPECT_TRUE(r.app->store().cleanFlag());
  EXPECT_FALSE(r.s.keyboard.ranDry);
}

TEST(ReceptionDialogs, ModifierNonStoresUnderTheFileName) {
  ReceptionSession r;
  r.s.play({r.offer({line("BICH", 82, 83)}), key('o'), key('m'), key(KEY_END), key(KEY_ENTER), key('n'),
            key(KEY_CTRL_Q)});
  r.s.runToEnd();
  EXPECT_EQ(r.quotes("BIC"), (Quotes{80, 81, 82, 83}));
  EXPECT_EQ(r.liveStocks(), 2);
  EXPECT_FALSE(r.s.keyboard.ranDry);
}

TEST(ReceptionDialogs, NonOrNothingReceivedStoresNothing) {
  ReceptionSession r;
  std::string nothing;
  r.s.play({r.offer({line("ACCOR", 505, 512)}), key('n'), r.offer({}), probe([&] { nothing = r.s.screenText(); }),
            key(KEY_ENTER), key(KEY_CTRL_Q)});
  r.s.runToEnd();
  EXPECT_NE(nothing.find("Aucun cours n'a été recu"), std::string::npos) << nothing;
  EXPECT_EQ(r.app->store().dateCount(), 2);
  EXPECT_EQ(r.quotes("ACCOR"), (Quotes{500, 501}));
  EXPECT_FALSE(r.s.keyboard.ranDry);
}

}  // namespace
}  // namespace tv
