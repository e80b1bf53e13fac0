#pragma once
// The ten pull-down menus of the main screen, as data: box position, items in order with their
// texts, hot letters and command codes or sub-menus. defineShellMenus hands them to the menu
// engine at start-up; the few texts that show a setting (moving averages, serial port, modem,
// dialling prefix) are built from the values passed in and replaced later by the commands
// that change those settings.
#include <cstdint>
#include <functional>
#include <vector>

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

// Command codes the menus return (function-key items carry the key's own code).
namespace cmd {
inline constexpr CommandCode START_RECEPTION = 1;
inline constexpr CommandCode ESTABLISH_COMMUNICATION = 2;
inline constexpr CommandCode FIRST_AVERAGE = 4;
inline constexpr CommandCode CREATE_STOCK_FILE = 5;
inline constexpr CommandCode DIVIDE_QUOTES = 6;
inline constexpr CommandCode CHART_PERIOD = 8;
inline constexpr CommandCode DELETE_STOCK = 9;
inline constexpr CommandCode VIEW_MINITEL_COMMAND = 10;
inline constexpr CommandCode REPLACE_MINITEL_COMMAND = 11;
inline constexpr CommandCode CHART_SCALE = 12;
inline constexpr CommandCode LIST_STOCKS = 16;
inline constexpr CommandCode QUIT = 17;
inline constexpr CommandCode CREATE_PORTFOLIO = 18;
inline constexpr CommandCode INTRODUCE_STOCK = 19;
inline constexpr CommandCode READ_PORTFOLIO = 22;
inline constexpr CommandCode EXPORT_PCX = 23;
inline constexpr CommandCode MERGE_QUOTES = 24;
inline constexpr CommandCode CHANGE_QUOTE = 30;
inline constexpr CommandCode INFORMATION = 31;
inline constexpr CommandCode SECOND_AVERAGE = 129;
inline constexpr CommandCode FORMULATE_HIT_PARADE = 130;
inline constexpr CommandCode LOAD_HIT_PARADE_FORMULA = 131;
inline constexpr CommandCode PROPOSED_GRAPHS = 132;
inline constexpr CommandCode PROPOSED_HIT_PARADES = 133;
inline constexpr CommandCode FORMULATE_GRAPH = 134;
inline constexpr CommandCode LOAD_GRAPH_FORMULA = 135;
inline constexpr CommandCode EXPORT_STOCKS = 136;
inline constexpr CommandCode SERIAL_PORT = 139;
inline constexpr CommandCode EQUIPMENT = 140;
inline constexpr CommandCode DIAL_PREFIX = 141;
inline constexpr CommandCode READ_QUOTES = 188;       // F2
inline constexpr CommandCode SHOW_CHART = 189;        // F3
inline constexpr CommandCode PRINT_CHART = 190;       // F4
inline constexpr CommandCode LOAD_PORTFOLIO = 191;    // F5
inline constexpr CommandCode REFRESH_PORTFOLIO = 192; // F6
inline constexpr CommandCode ENTER_TRANSACTION = 193; // F7
inline constexpr CommandCode VIEW_JOURNAL = 194;      // F8
inline constexpr CommandCode LOAD_STOCK_FILE = 195;   // F9
inline constexpr CommandCode SELECT_STOCK = 196;      // F10
}  // namespace cmd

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
