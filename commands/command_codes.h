#pragma once
// The command codes of the program: what the menus return and the subsystems bind their
// commands to. The shell's menus name them, each subsystem's commands bind theirs; neither
// needs the other's headers for it.
#include "tui/menu.h"

namespace tv {

// Function-key items carry the key's own code, so the keys work from every menu.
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

}  // namespace tv
