#pragma once
// The ten pull-down menus of the main screen, as data: box position, items in order with their
// texts, hot letters and command codes or sub-menus. defineShellMenus hands them to the menu
// engine at start-up; the few texts that show a setting (moving averages, serial port, modem,
// dialling prefix) are built from the values passed in and replaced later by the commands
// that change those settings.
#include <cstdint>
#include <functional>
#include <vector>

#include "commands/command_codes.h"
#include "platform/cp437.h"
#include "tui/menu.h"

namespace tv {

inline constexpr int ROOT_MENU = 9;
inline constexpr int CHART_MENU = 1;       // "Visualiser un graphique standard... "
inline constexpr int EDIT_MENU = 2;        // "Lire/Modifier les actions... "
inline constexpr int BUILD_MENU = 3;       // "Batir un fichier d'actions... "
inline constexpr int PORTFOLIO_MENU = 4;   // "Gérer un portefeuille... "
inline constexpr int OPERATIONS_MENU = 5;  // "Opérer sur le portefeuille... "
inline constexpr int HIT_PARADE_MENU = 6;
inline constexpr int ANALYSIS_MENU = 7;
inline constexpr int RECEIVE_MENU = 8;     // "Recevoir les cours... "
inline constexpr int MINITEL_MENU = 10;    // "Fabriquer une commande minitel... "

struct MenuItemDefinition {
  Cp437String text;
  int hotPos = 1;  // 0 for separators
  bool enabled = true;
  int submenu = 0;
  CommandCode command = 0;
};

struct MenuDefinition {
  int number = 0;
  int x1 = 0, y1 = 0, x2 = 0;
  std::vector<MenuItemDefinition> items;
};

// What the setting-dependent texts show at start.
struct MenuSettingTexts {
  Cp437String portName;   // "COM1" ... "COM4"
  Cp437String modemName;  // the line device model
  Cp437String dialPrefix;  // digits dialled before "36 15"
};

// Menus 1 to 10, in the order they are defined.
std::vector<MenuDefinition> shellMenus(const MenuSettingTexts& settings);

// The texts the serial and dialling commands put back into menus 8 and 10.
Cp437String portItemText(Cp437View portName);
Cp437String modemItemText(Cp437View modemName);
Cp437String prefixItemText(Cp437View prefix);
inline constexpr int PREFIX_ITEM_HOT_POS = 12;  // the "N" of "Numérotation"
Cp437String receptionItemText(Cp437View prefix);
Cp437String communicationItemText(Cp437View prefix);

// clearMenus, then every menu of shellMenus with its items. afterFirstAverages runs right
// after item 5 of menu 1 has been added, where the chart's averages are set to 50 and "sans".
void defineShellMenus(MenuEngine& menus, const MenuSettingTexts& settings,
                      const std::function<void()>& afterFirstAverages = {});

}  // namespace tv
