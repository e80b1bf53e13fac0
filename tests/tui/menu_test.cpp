#include <gtest/gtest.h>

#include <iostream>

#include "tests/tui/tui_rig.h"

namespace tv {
namespace {

using namespace tv::literals;
using test::call;
using test::key;
using test::press;
using test::Rig;
using test::SCRIPT_END;
using test::ticks;

// The program's own ten menus, as the shell defines them.
struct MenuRig : Rig {
  WindowStack windows{screen};
  MenuEngine menus{screen, windows};

  MenuRig() {
    menus.clearMenus();
    const Cp437String sep = menuSeparator();
    auto item = [this](int m, const Cp437String& text, int sub, CommandCode code, int hot = 1) {
      menus.addMenuItem(m, text, hot, true, sub, code);
    };
    auto separator = [this, &sep](int m) { menus.addMenuItem(m, sep, 0, false, 0, 0); };
    menus.defineMenu(9, 1, 1, 40);
    item(9, "Batir un fichier d'actions... "_cp, 3, 0);
    item(9, "Charger un fichier d'actions      F9"_cp, 0, 195);
    item(9, "Sélectionner une action          F10"_cp, 0, 196);
    separator(9);
    item(9, "Recevoir les cours... "_cp, 8, 0);
    item(9, "Visualiser un graphique standard... "_cp, 1, 0);
    item(9, "Lire/Modifier les actions... "_cp, 2, 0);
    item(9, "Gérer un portefeuille... "_cp, 4, 0);
    separator(9);
    item(9, "Hit parade... "_cp, 6, 0);
    item(9, "Analyse graphique... "_cp, 7, 0);
    separator(9);
    item(9, "Quitter"_cp, 0, 17);
    menus.defineMenu(3, 10, 3, 48);
    item(3, "Fabriquer une commande minitel... "_cp, 10, 0);
    item(3, "Visualiser une commande minitel"_cp, 0, 10);
    item(3, "Créer un fichier d'actions"_cp, 0, 5);
    item(3, "Modifier la commande du fichier"_cp, 0, 11);
    separator(3);
    item(3, "Information"_cp, 0, 31);
    menus.defineMenu(10, 20, 7, 60);
    item(10, "Etablir la communication (0 36 15)"_cp, 0, 2);
    separator(10);
    item(10, "Port série (COM1)"_cp, 0, 139);
    item(10, "Communication (Minitel)"_cp, 0, 140);
    item(10, "préfixe de Numérotation (0)"_cp, 0, 141, 12);
    menus.defineMenu(8, 10, 7, 50);
    item(8, "Lancer la réception (0 36 15)"_cp, 0, 1);
    separator(8);
    item(8, "Port série (COM1)"_cp, 0, 139);
    item(8, "Communication (Minitel)"_cp, 0, 140);
    item(8, "préfixe de Numérotation (0)"_cp, 0, 141, 12);
    menus.defineMenu(1, 8, 8, 57);
    item(1, "Voir le graphique                           F3"_cp, 0, 189);
    separator(1);
    item(1, "Choisir une autre période (6 derniers mois)"_cp, 0, 8);
    item(1, "Modifier la première moyenne mobile (50)"_cp, 0, 4);
    item(1, "mOdifier la deuxième moyenne mobile (sans)"_cp, 0, 129, 2);
    item(1, "Définir une autre échelle (automatique)"_cp, 0, 12);
    separator(1);
    item(1, "Imprimer le graphique                       F4"_cp, 0, 190);
    item(1, "Exporter le graphique au format PCX"_cp, 0, 23);
    menus.defineMenu(2, 10, 9, 46);
    item(2, "Lire les cours d'une action    F2"_cp, 0, 188);
    item(2, "Afficher les noms des actions"_cp, 0, 16);
    separator(2);
    item(2, "Changer un cours d'une action"_cp, 0, 30);
    item(2, "Diviser les cours d'une action"_cp, 0, 6);
    item(2, "Réunir les cours d'une action"_cp, 0, 24);
    separator(2);
    item(2, "Supprimer une action du fichier"_cp, 0, 9);
    separator(2);
    item(2, "Exporter les actions"_cp, 0, 136);
    menus.defineMenu(4, 10, 10, 44);
    item(4, "Fabriquer un portefeuille"_cp, 0, 18);
    item(4, "Charger un portefeuille      F5"_cp, 0, 191);
    separator(4);
    item(4, "Opérer sur le portefeuille... "_cp, 5, 0);
    separator(4);
    item(4, "Actualiser les cours         F6"_cp, 0, 192);
    item(4, "Lire le portefeuille"_cp, 0, 22);
    menus.defineMenu(5, 19, 15, 55);
    item(5, "Introduire une action"_cp, 0, 19);
    item(5, "Saisir une transaction         F7"_cp, 0, 193);
    item(5, "Voir le journal des opérations F8"_cp, 0, 194);
    menus.defineMenu(6, 10, 12, 37);
    item(6, "Hit parades proposés"_cp, 0, 133);
    separator(6);
    item(6, "Formuler le hit parade"_cp, 0, 130);
    item(6, "Charger une formule"_cp, 0, 131);
    menus.defineMenu(7, 10, 13, 37);
    item(7, "Graphiques proposés"_cp, 0, 132);
    separator(7);
    item(7, "Formuler un graphique"_cp, 0, 134);
    item(7, "Charger une formule"_cp, 0, 135);
    menus.openMenu(9);
  }

  CommandCode run(std::initializer_list<test::Step> steps) {
    script(steps);
    return menus.runMenu();
  }
  CommandCode runKeys(std::initializer_list<KeyCode> codes) {
    keys(codes);
    return menus.runMenu();
  }
  std::uint8_t byte(std::size_t role) const { return attributeByte(screen.attr(role)); }
  std::string hintRow() const { return row(24); }
  static std::string hint(int index) {
    std::string s = asBytes(keyHintText(index));
    s.resize(80, ' ');
    return s;
  }
};

TEST(Menu, TopLevelMenuDrawing) {
  MenuRig rig;
  const Menu& root = *rig.menus.menu(9);
  EXPECT_EQ(root.count, 13);
  EXPECT_EQ(root.width, 38);
  EXPECT_EQ(root.y2, 15);
  EXPECT_EQ(root.current, 1);
  // Frame: double lines, active.
  EXPECT_EQ(rig.row(1, 1, 40), "\xC9" + std::string(38, '\xCD') + "\xBB");
  EXPECT_EQ(rig.row(15, 1, 40), "\xC8" + std::string(38, '\xCD') + "\xBC");
  EXPECT_EQ(rig.attrAt(1, 1), rig.byte(ATTR_FRAME_ACTIVE));
  EXPECT_EQ(rig.hintRow(), MenuRig::hint(HINT_MENU));
  // Item 1 selected: blank, a bar of width - 2, blank.
  EXPECT_EQ(rig.row(2, 2, 39), " Batir un fichier d'actions... " + std::string(7, ' '));
  EXPECT_EQ(rig.attrAt(2, 2), rig.byte(ATTR_NORMAL));
  EXPECT_EQ(rig.attrAt(3, 2), rig.byte(ATTR_SELECTED));
  EXPECT_EQ(rig.attrAt(38, 2), rig.byte(ATTR_SELECTED));
  EXPECT_EQ(rig.attrAt(39, 2), rig.byte(ATTR_NORMAL));
  // Item 2 normal: hot letter, item text, blanks up to x2 - 1.
  EXPECT_EQ(rig.row(3, 2, 39), " Charger un fichier d'actions      F9 ");
  EXPECT_EQ(rig.attrAt(3, 3), rig.byte(ATTR_HOT_LETTER));
  EXPECT_EQ(rig.attrAt(4, 3), rig.byte(ATTR_ITEM));
  EXPECT_EQ(rig.attrAt(39, 3), rig.byte(ATTR_NORMAL));
  // A separator is cut to the box: 36 dashes and the trailing blank, no hot letter.
  EXPECT_EQ(rig.row(5, 2, 39), " " + std::string(36, '-') + " ");
  EXPECT_EQ(root.items[3].text.size(), 36u);
  EXPECT_EQ(rig.attrAt(3, 5), rig.byte(ATTR_ITEM));
  // Item texts are code page 437.
  EXPECT_EQ(rig.row(4, 3, 4), "S\x82");
}

TEST(Menu, KeysAndTheCodesTheyReturn) {
  struct Case {
    std::vector<KeyCode> keys;
    CommandCode result;
    std::vector<int> open;  // menus open afterwards
    int current;            // selection of the last open menu
  } cases[] = {
      {{KEY_DOWN, KEY_ENTER}, 195, {9}, 2},
      {{KEY_SPACE, KEY_SPACE, KEY_ENTER}, 196, {9}, 3},
      {{KEY_UP, KEY_ENTER}, 17, {9}, 13},                 // wraps from the first to the last
      {{KEY_DOWN, KEY_DOWN, KEY_DOWN, 'z'}, 'z', {9}, 5},  // separator skipped
      {{KEY_UP, KEY_UP, 'z'}, 'z', {9}, 11},               // and upwards
      {{'q'}, 17, {9}, 13},
      {{'Q'}, 17, {9}, 13},
      {{KEY_F9}, 195, {9}, 2},    // a command code selects its item, no sub-menu opens
      {{17}, 17, {9}, 13},        // Ctrl-Q is Quitter's code
      {{KEY_BACKSPACE}, 8, {9}, 1},
      {{KEY_TAB}, 9, {9}, 1},
      {{KEY_F1}, 187, {9}, 1},
      {{KEY_F3}, 189, {9}, 1},
      {{KEY_ESC, KEY_LEFT, KEY_PGDN, KEY_PGUP, 'z'}, 'z', {9}, 1},  // nothing closes at the top
      {{KEY_DOWN, KEY_RIGHT, 'z'}, 'z', {9}, 2},                   // Right needs a sub-menu
      {{'b', KEY_F2}, 188, {9, 3}, 1},  // function keys work from every menu
      {{'b', 'c'}, 5, {9, 3}, 3},
      {{KEY_RIGHT, KEY_DOWN, KEY_ENTER}, 10, {9, 3}, 2},
      {{'b', 'f', KEY_ENTER}, 2, {9, 3, 10}, 1},
      {{'b', 'f', 'n'}, 141, {9, 3, 10}, 5},  // hot letter at position 12
      {{'b', 'f', 'P'}, 139, {9, 3, 10}, 3},
      {{'b', KEY_ESC, 'c'}, 195, {9}, 2},
      {{'b', 'f', KEY_LEFT, KEY_ESC, KEY_DOWN, KEY_ENTER}, 195, {9}, 2},
      {{'v', 'o'}, 129, {9, 1}, 5},
      {{'v', 'm'}, 4, {9, 1}, 4},
      {{'v', KEY_UP, KEY_UP, KEY_ENTER}, 190, {9, 1}, 8},
      {{'g', 'o', 's'}, 193, {9, 4, 5}, 2},
      {{'l', KEY_F2}, 188, {9, 2}, 1},
      {{'h', 'c'}, 131, {9, 6}, 4},
  };
  for (const Case& c : cases) {
    MenuRig rig;
    for (KeyCode k : c.keys) rig.pending.push_back(key(k));
    const CommandCode result = rig.menus.runMenu();
    std::string keys;
    for (KeyCode k : c.keys) keys += std::to_string(k) + " ";
    EXPECT_EQ(result, c.result) << keys;
    EXPECT_EQ(rig.menus.openMenus(), c.open) << keys;
    EXPECT_EQ(rig.menus.menu(c.open.back())->current, c.current) << keys;
    EXPECT_FALSE(rig.ranDry) << keys;
  }
}

TEST(Menu, SubMenuStaysOpenAndRestartsAtItsFirstItem) {
  MenuRig rig;
  EXPECT_EQ(rig.runKeys({'b', 'm'}), 11);
  // Between calls: both menus drawn inactive, the selection bar left where it was.
  EXPECT_EQ(rig.attrAt(1, 1), rig.byte(ATTR_FRAME_INACTIVE));
  EXPECT_EQ(rig.attrAt(10, 3), rig.byte(ATTR_FRAME_INACTIVE));
  EXPECT_EQ(rig.attrAt(12, 7), rig.byte(ATTR_SELECTED));
  // The next call goes on in the sub-menu, from its first enabled item.
  EXPECT_EQ(rig.runKeys({KEY_DOWN, KEY_ENTER}), 10);
  EXPECT_EQ(rig.attrAt(13, 7), rig.byte(ATTR_ITEM));
  EXPECT_EQ(rig.hintRow(), MenuRig::hint(HINT_SUBMENU));
  EXPECT_EQ(rig.runKeys({KEY_ESC, KEY_F10}), 196);
  // The top-level menu keeps its last selection from one call to the next.
  EXPECT_EQ(rig.runKeys({KEY_ENTER}), 196);
  EXPECT_EQ(rig.hintRow(), MenuRig::hint(HINT_MENU));
}

TEST(Menu, ClosingASubMenuRestoresTheScreen) {
  MenuRig rig;
  std::vector<Cell> before, inSub, after;
  rig.run({call([&] { before = rig.cells(); }), key('b'), key('f'),
           call([&] { inSub = rig.cells(); }), key(KEY_ESC), key(KEY_ESC),
           call([&] { after = rig.cells(); }), key('z')});
  EXPECT_NE(inSub, before);
  EXPECT_EQ(after, before);
  EXPECT_EQ(rig.menus.openMenus(), (std::vector<int>{9}));
}

TEST(Menu, OneDownKeyChangesOnlyTheTwoItemRows) {
  MenuRig rig;
  std::vector<Cell> before, after;
  int damaged = 0;
  rig.run({call([&] {
             before = rig.cells();
             rig.text.clearDamage();
           }),
           key(KEY_DOWN), call([&] {
             after = rig.cells();
             for (int r = 1; r <= SCREEN_ROWS; ++r)
               if (rig.text.damage(r).any()) damaged += rig.text.damage(r).last - rig.text.damage(r).first + 1;
           }),
           key('z')});
  int changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    ++changed;
    const int r = static_cast<int>(i) / SCREEN_COLUMNS + 1;
    EXPECT_TRUE(r == 2 || r == 3) << "row " << r;
  }
  // The old bar and the new one: 36 cells each.
  EXPECT_EQ(changed, 72);
  EXPECT_EQ(damaged, 72);
  std::cout << "cells changed by one Down key in the top-level menu: " << changed << "\n";
  ::testing::Test::RecordProperty("cells_changed_by_down", changed);
}

TEST(Menu, Mouse) {
  struct Case {
    std::vector<test::Step> steps;
    CommandCode result;
    std::vector<int> open;
    int current;
  } cases[] = {
      // Left selects, Enter chooses; right chooses at once.
      {{press(0, 5, 4), key(KEY_ENTER)}, 196, {9}, 3},
      {{press(1, 5, 3)}, 195, {9}, 2},
      // On the frame's columns the click still belongs to the item row.
      {{press(1, 1, 3)}, 195, {9}, 2},
      {{press(1, 40, 3)}, 195, {9}, 2},
      // A left double click within the interval chooses.
      {{press(0, 5, 4), ticks(4), press(0, 5, 4)}, 196, {9}, 3},
      {{press(0, 5, 4), ticks(10), press(0, 5, 4), key('z')}, 'z', {9}, 3},
      // Outside the top-level menu: nothing.
      {{press(0, 60, 4), press(1, 5, 16), key('z')}, 'z', {9}, 1},
      // A separator takes no click.
      {{press(1, 5, 5), key('z')}, 'z', {9}, 1},
      // Below a sub-menu: it closes.
      {{key('b'), press(0, 20, 11), key('z')}, 'z', {9}, 1},
      {{key('b'), press(1, 20, 8), key('z')}, 'z', {9, 3}, 1},  // its separator
      {{key('b'), press(1, 20, 9)}, 31, {9, 3}, 6},
      // A click on the parent menu closes the sub-menu first.
      {{key('b'), press(1, 5, 3), press(1, 5, 3)}, 195, {9}, 2},
  };
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    MenuRig rig;
    rig.script(c.steps);
    EXPECT_EQ(rig.menus.runMenu(), c.result) << "case " << n;
    EXPECT_EQ(rig.menus.openMenus(), c.open) << "case " << n;
    EXPECT_EQ(rig.menus.menu(c.open.back())->current, c.current) << "case " << n;
    EXPECT_FALSE(rig.ranDry) << "case " << n;
  }
}

struct SmallMenuRig : Rig {
  WindowStack windows{screen};
  MenuEngine menus{screen, windows};
  SmallMenuRig() {
    menus.clearMenus();
    menus.defineMenu(0, 1, 1, 20);
    menus.addMenuItem(0, "Alpha", 1, true, 0, 50);
    menus.addMenuItem(0, "Beta", 1, false, 0, 51);
    menus.addMenuItem(0, menuSeparator(), 0, false, 0, 0);
    menus.addMenuItem(0, "Gamma", 1, true, 0, 52);
    menus.addMenuItem(0, "Vide", 1, true, 0, 0);  // neither code nor sub-menu
    menus.openMenu(0);
  }
};

TEST(Menu, DisabledItemsAreShownButNeverChosen) {
  struct Case {
    std::vector<KeyCode> keys;
    CommandCode result;
    int current;
  } cases[] = {
      {{'b', 'z'}, 'z', 1},          // a disabled item's hot letter does nothing
      {{51, 'z'}, 'z', 1},           // nor does its code
      {{'A', 'z'}, 50, 1},
      {{KEY_DOWN, KEY_ENTER}, 52, 4},
      {{KEY_UP, KEY_UP, KEY_ENTER}, 52, 4},
      {{'v', KEY_ENTER, 'z'}, 'z', 5},  // an item with code 0 keeps the loop going
  };
  for (const Case& c : cases) {
    SmallMenuRig rig;
    for (KeyCode k : c.keys) rig.pending.push_back(key(k));
    EXPECT_EQ(rig.menus.runMenu(), c.result) << int(c.keys[0]);
    EXPECT_EQ(rig.menus.menu(0)->current, c.current) << int(c.keys[0]);
  }
  SmallMenuRig rig;
  // Drawn in the item attribute, without its hot letter.
  EXPECT_EQ(rig.row(3, 3, 6), "Beta");
  EXPECT_EQ(rig.attrAt(3, 3), attributeByte(rig.screen.attr(ATTR_ITEM)));
  EXPECT_EQ(rig.attrAt(3, 5), attributeByte(rig.screen.attr(ATTR_HOT_LETTER)));
  rig.script({press(1, 4, 3), key('z')});
  EXPECT_EQ(rig.menus.runMenu(), 'z');
}

TEST(Menu, AMenuWithoutEnabledItemsStillReturnsKeys) {
  Rig rig;
  WindowStack windows{rig.screen};
  MenuEngine menus{rig.screen, windows};
  menus.defineMenu(1, 1, 1, 20);
  menus.addMenuItem(1, menuSeparator(), 0, false, 0, 0);
  menus.openMenu(1);
  rig.keys({KEY_DOWN, KEY_UP, KEY_ENTER, 'x'});
  EXPECT_EQ(menus.runMenu(), 'x');
  EXPECT_EQ(menus.menu(1)->current, 0);
}

TEST(Menu, Definitions) {
  Rig rig;
  WindowStack windows{rig.screen};
  MenuEngine menus{rig.screen, windows};
  menus.clearMenus();
  menus.addMenuItem(3, "nowhere", 1, true, 0, 1);  // undefined: ignored
  EXPECT_EQ(menus.menu(3), nullptr);
  menus.defineMenu(15, 1, 1, 20);  // past the table
  menus.defineMenu(3, 5, 4, 25);
  const Menu& m = *menus.menu(3);
  EXPECT_EQ(m.width, 19);
  EXPECT_EQ(m.y2, 5);
  for (int i = 1; i <= 15; ++i) menus.addMenuItem(3, "Item", 1, true, 0, static_cast<CommandCode>(i));
  EXPECT_EQ(m.count, MAX_MENU_ITEMS);  // the fifteenth is ignored
  EXPECT_EQ(m.y2, 4 + 1 + 14);
  EXPECT_EQ(m.items[13].command, 14);

  // Texts of width characters or more are cut to width - 2 and stay cut.
  menus.setMenuItem(3, 2, "A text far too long for this box", 3, false);
  EXPECT_EQ(m.items[1].text, "A text far too lo");
  EXPECT_EQ(m.items[1].text.size(), 17u);
  EXPECT_EQ(m.items[1].hotPos, 3);
  EXPECT_EQ(m.items[1].enabled, 0);
  EXPECT_EQ(m.items[1].command, 2);  // code and sub-menu stay
  menus.setMenuItem(3, 3, Cp437String(18, 'x'), 1, true);  // width - 1: fits
  EXPECT_EQ(m.items[2].text.size(), 18u);
  menus.setMenuItem(3, 4, Cp437String(19, 'x'), 1, true);  // width: cut
  EXPECT_EQ(m.items[3].text.size(), 17u);
  menus.setMenuItem(3, 15, "x", 1, true);  // ignored
  menus.setMenuItem(3, 0, "x", 1, true);   // ignored
  menus.setMenuItem(4, 1, "x", 1, true);   // undefined menu: ignored
  EXPECT_EQ(m.items[0].text, "Item");

  // Defining it again reuses the record and empties it.
  const Menu* same = &m;
  menus.defineMenu(3, 1, 2, 30);
  EXPECT_EQ(menus.menu(3), same);
  EXPECT_EQ(m.count, 0);
  EXPECT_EQ(m.current, 0);
  EXPECT_EQ(m.y2, 3);
  // A stored text never exceeds 49 characters, whatever the box.
  menus.defineMenu(5, 1, 1, 79);
  menus.addMenuItem(5, Cp437String(60, 'y'), 1, true, 0, 1);
  EXPECT_EQ(menus.menu(5)->items[0].text.size(), MENU_TEXT_LENGTH);
}

TEST(Menu, SetMenuItemShowsOnTheNextRun) {
  MenuRig rig;
  EXPECT_EQ(rig.runKeys({'r', 'p'}), 139);
  rig.menus.setMenuItem(8, 3, "Port série (COM2)"_cp, 1, true);
  EXPECT_EQ(rig.runKeys({KEY_DOWN, 'z'}), 'z');
  EXPECT_EQ(rig.row(10, 12, 28), asBytes("Port série (COM2)"_cp));
}

TEST(Menu, ClearMenusTakesTheOpenMenusOffTheWindowStack) {
  MenuRig rig;
  EXPECT_EQ(rig.runKeys({'b', 'f', 'e'}), 2);
  EXPECT_EQ(rig.windows.size(), 3u);
  rig.menus.clearMenus();
  EXPECT_TRUE(rig.windows.empty());
  EXPECT_TRUE(rig.menus.openMenus().empty());
  EXPECT_EQ(rig.menus.menu(9), nullptr);
}

}  // namespace
}  // namespace tv
