/*
 * Builds the screens of the quotes service as ready-made Videotex bytes: the sign-on form, status
 * line, farewell and a default set of pages. A PageBook stores each page under a name with its
 * choices and its next and previous pages, and QuotesService follows those names when keys arrive.
 * Nothing here keeps state, so the same arguments give the same bytes. Field positions and lengths
 * have to agree with those the service uses for echo and correction.
 */
#include "sim/service_pages.h"

#include "sim/videotex_writer.h"

namespace tv::sim {

namespace {

// A mosaic band across the top of a page: the service's banner.
void banner(VideotexWriter& w) {
  w.at(1, 1).mosaic().foreground(4).repeat(0x5F, 40);
  w.at(2, 1).mosaic().repeat(0x23, 40).textMode();
}

void choiceField(VideotexWriter& w) {
  // Fourteen dots, the number of characters the service accepts for a choice.
  w.at(CHOICE_ROW, 1).text("Votre choix : ").at(CHOICE_ROW, 15).repeat('.', 14);
  w.text(" puis ENVOI").at(CHOICE_ROW, CHOICE_COLUMN - 15).cursorOn();
}

}  // namespace

std::string signOnPage() {
  VideotexWriter w;
  // The cursor stays hidden while the form is drawn and comes back at the account field, the first
  // one the service fills.
  w.clearPage().cursorOff();
  banner(w);
  w.at(5, 8).doubleWidth().text("COTATIONS").normalSize();
  w.at(8, 4).text("Accès réservé aux abonnés");
  w.at(ACCOUNT_ROW, 4).text("Code d'accès :").at(ACCOUNT_ROW, ACCOUNT_COLUMN).repeat('.', 10);
  w.at(PASSWORD_ROW, 4).text("Mot de passe :").at(PASSWORD_ROW, PASSWORD_COLUMN).repeat('.', 10);
  w.at(20, 4).text("Code puis SUITE, mot de passe");
  w.at(21, 4).text("puis ENVOI");
  w.at(ACCOUNT_ROW, ACCOUNT_COLUMN).cursorOn();
  return w.bytes();
}

std::string statusMessage(const std::string& utf8) {
  VideotexWriter w;
  // Row 0 lies outside the page, so a message leaves the page's content intact. Clearing the rest
  // of the row removes the tail of a longer earlier message. The cursor is not brought back here;
  // callers that need it elsewhere move it.
  w.at(0, 1).text(utf8).clearToEndOfRow();
  return w.bytes();
}

std::string farewellPage() {
  VideotexWriter w;
  w.clearPage().cursorOff();
  w.at(10, 6).doubleWidth().text("Au revoir").normalSize();
  w.at(13, 6).text("Merci de votre visite");
  return w.bytes();
}

PageBook defaultPageBook(const std::string& serviceTitle) {
  PageBook book;

  // The title first: the PC waits for it after the sign-on, and on a 75-baud line every byte
  // before it is a seventh of a second.
  VideotexWriter menu;
  menu.clearPage().cursorOff();
  // Double width takes two columns a character, so from column 2 of a 40-column row a title of up
  // to 19 characters fits.
  menu.at(4, 2).doubleWidth().text(serviceTitle).normalSize();
  banner(menu);
  menu.at(7, 4).text("1 ").text("Cours des actions");
  menu.at(9, 4).text("2 ").text("Indices de la séance");
  menu.at(11, 4).text("3 ").text("Aide");
  menu.at(16, 4).text("GUIDE pour l'aide, SOMMAIRE pour").at(17, 4).text("revenir à ce menu");
  choiceField(menu);
  // After the bytes come the choices, then the next and the previous page, an empty name meaning
  // there is none. Each name has to be a key of book.pages, or show() answers that the page is
  // unavailable.
  book.pages["SOMMAIRE"] = {menu.bytes(), {{"1", "ACTIONS 1"}, {"2", "INDICES"}, {"3", "GUIDE"}}, "", ""};

  auto pricePage = [](const char* title, int number, int of,
                      std::initializer_list<std::pair<const char*, const char*>> rows) {
    VideotexWriter w;
    w.clearPage().cursorOff();
    w.at(1, 1).doubleWidth().text(title).normalSize();
    w.at(1, 35).text(std::to_string(number) + "/" + std::to_string(of));
    w.at(3, 1).repeat('`', 40);
    // Quotes take every second row from 5, so nine fit, the last on row 21, before the footer on
    // row 23.
    int row = 5;
    for (const auto& [name, price] : rows) {
      w.at(row, 1).text(name);
      // The leader shrinks as name and price grow: ACCOR and 412.50 take 5 and 6 of the 30,
      // leaving 19 dots, and after the space the price ends in column 31. At least one dot stays
      // when the two are too long.
      int dots = 30 - static_cast<int>(std::string(name).size()) - static_cast<int>(std::string(price).size());
      w.repeat('.', dots < 1 ? 1 : dots).text(" ").text(price);
      row += 2;
    }
    w.at(23, 1).text(number < of ? "SUITE page suivante" : "RETOUR page précédente");
    w.at(24, 1).text("SOMMAIRE menu").cursorOn();
    return w.bytes();
  };
  // These two pages name each other, so Suite and Retour go back and forth between them. With no
  // choices of their own, they answer Envoi with a status message.
  book.pages["ACTIONS 1"] = {pricePage("ACTIONS", 1, 2, {{"ACCOR", "412.50"}, {"AIR LIQUIDE", "788.00"},
                                                         {"ALCATEL", "3 105"}, {"BOUYGUES", "645.20"}}),
                             {},
                             "ACTIONS 2",
                             ""};
  book.pages["ACTIONS 2"] = {pricePage("ACTIONS", 2, 2, {{"ELF AQUITAINE", "2 105"}, {"L'ORÉAL", "1 420"},
                                                         {"PEUGEOT", "512.50"}, {"SAINT-GOBAIN", "598.00"}}),
                             {},
                             "",
                             "ACTIONS 1"};
  book.pages["INDICES"] = {pricePage("INDICES", 1, 1, {{"CAC 40", "1 854.31"}, {"DOW JONES", "3 301.11"},
                                                       {"TOPIX", "1 701.45"}}),
                           {},
                           "",
                           ""};

  VideotexWriter guide;
  guide.clearPage().cursorOff();
  guide.at(1, 1).doubleWidth().text("AIDE").normalSize();
  guide.at(4, 1).text("Tapez le numéro d'une rubrique puis").at(5, 1).text("ENVOI.");
  guide.at(7, 1).text("SUITE / RETOUR : pages suivantes et").at(8, 1).text("précédentes.");
  guide.at(10, 1).text("CONNEXION/FIN pour quitter le service.");
  guide.at(24, 1).text("SOMMAIRE menu").cursorOn();
  book.pages["GUIDE"] = {guide.bytes(), {}, "", ""};
  // The book's menu and guide names are not set here and keep their PageBook defaults, which must
  // match keys stored above.
  return book;
}

}  // namespace tv::sim
