#include "shell/menus.h"

namespace tv {

using namespace tv::literals;

namespace {

MenuItemDefinition command(Cp437String text, CommandCode code, int hotPos = 1) {
  return MenuItemDefinition{std::move(text), hotPos, true, 0, code};
}

MenuItemDefinition submenu(Cp437String text, int number) {
  return MenuItemDefinition{std::move(text), 1, true, number, 0};
}

MenuItemDefinition separator() { return MenuItemDefinition{menuSeparator(), 0, false, 0, 0}; }

// The three line-settings items that menus 8 and 10 share.
void addLineSettings(MenuDefinition& menu, const MenuSettingTexts& settings) {
  menu.items.push_back(separator());
  menu.items.push_back(command(portItemText(settings.portName), cmd::SERIAL_PORT));
  menu.items.push_back(command(modemItemText(settings.modemName), cmd::EQUIPMENT));
  menu.items.push_back(
      command(prefixItemText(settings.dialPrefix), cmd::DIAL_PREFIX, PREFIX_ITEM_HOT_POS));
}

}  // namespace

Cp437String portItemText(Cp437View portName) {
  return "Port série ("_cp + Cp437String(portName) + ")";
}

Cp437String modemItemText(Cp437View modemName) {
  return Cp437String("Communication (") + Cp437String(modemName) + ")";
}

Cp437String prefixItemText(Cp437View prefix) {
  return "préfixe de Numérotation ("_cp + Cp437String(prefix) + ")";
}

Cp437String receptionItemText(Cp437View prefix) {
  return "Lancer la réception ("_cp + Cp437String(prefix) + " 36 15)";
}

Cp437String communicationItemText(Cp437View prefix) {
  return Cp437String("Etablir la communication (") + Cp437String(prefix) + " 36 15)";
}

std::vector<MenuDefinition> shellMenus(const MenuSettingTexts& settings) {
  std::vector<MenuDefinition> menus;

  menus.push_back({CHART_MENU, 8, 8, 57,
                   {command("Voir le graphique                           F3", cmd::SHOW_CHART),
                    separator(),
                    command("Choisir une autre période (6 derniers mois)"_cp, cmd::CHART_PERIOD),
                    command("Modifier la première moyenne mobile (50)"_cp, cmd::FIRST_AVERAGE),
                    command("mOdifier la deuxième moyenne mobile (sans)"_cp, cmd::SECOND_AVERAGE, 2),
                    command("Définir une autre échelle (automatique)"_cp, cmd::CHART_SCALE),
                    separator(),
                    command("Imprimer le graphique                       F4", cmd::PRINT_CHART),
                    command("Exporter le graphique au format PCX", cmd::EXPORT_PCX)}});

  menus.push_back({EDIT_MENU, 10, 9, 46,
                   {command("Lire les cours d'une action    F2", cmd::READ_QUOTES),
                    command("Afficher les noms des actions", cmd::LIST_STOCKS),
                    separator(),
                    command("Changer un cours d'une action", cmd::CHANGE_QUOTE),
                    command("Diviser les cours d'une action", cmd::DIVIDE_QUOTES),
                    command("Réunir les cours d'une action"_cp, cmd::MERGE_QUOTES),
                    separator(),
                    command("Supprimer une action du fichier", cmd::DELETE_STOCK),
                    separator(),
                    command("Exporter les actions", cmd::EXPORT_STOCKS)}});

  menus.push_back({BUILD_MENU, 10, 3, 48,
                   {submenu("Fabriquer une commande minitel... ", MINITEL_MENU),
                    command("Visualiser une commande minitel", cmd::VIEW_MINITEL_COMMAND),
                    command("Créer un fichier d'actions"_cp, cmd::CREATE_STOCK_FILE),
                    command("Modifier la commande du fichier", cmd::REPLACE_MINITEL_COMMAND),
                    separator(),
                    command("Information", cmd::INFORMATION)}});

  menus.push_back({PORTFOLIO_MENU, 10, 10, 44,
                   {command("Fabriquer un portefeuille", cmd::CREATE_PORTFOLIO),
                    command("Charger un portefeuille      F5", cmd::LOAD_PORTFOLIO),
                    separator(),
                    submenu("Opérer sur le portefeuille... "_cp, OPERATIONS_MENU),
                    separator(),
                    command("Actualiser les cours         F6", cmd::REFRESH_PORTFOLIO),
                    command("Lire le portefeuille", cmd::READ_PORTFOLIO)}});

  menus.push_back({OPERATIONS_MENU, 19, 15, 55,
                   {command("Introduire une action", cmd::INTRODUCE_STOCK),
                    command("Saisir une transaction         F7", cmd::ENTER_TRANSACTION),
                    command("Voir le journal des opérations F8"_cp, cmd::VIEW_JOURNAL)}});

  menus.push_back({HIT_PARADE_MENU, 10, 12, 37,
                   {command("Hit parades proposés"_cp, cmd::PROPOSED_HIT_PARADES),
                    separator(),
                    command("Formuler le hit parade", cmd::FORMULATE_HIT_PARADE),
                    command("Charger une formule", cmd::LOAD_HIT_PARADE_FORMULA)}});

  menus.push_back({ANALYSIS_MENU, 10, 13, 37,
                   {command("Graphiques proposés"_cp, cmd::PROPOSED_GRAPHS),
                    separator(),
                    command("Formuler un graphique", cmd::FORMULATE_GRAPH),
                    command("Charger une formule", cmd::LOAD_GRAPH_FORMULA)}});

  MenuDefinition receive{RECEIVE_MENU, 10, 7, 50,
                   {command(receptionItemText(settings.dialPrefix), cmd::START_RECEPTION)}};
  addLineSettings(receive, settings);
  menus.push_back(std::move(receive));

  menus.push_back({ROOT_MENU, 1, 1, 40,
                   {submenu("Batir un fichier d'actions... ", BUILD_MENU),
                    command("Charger un fichier d'actions      F9", cmd::LOAD_STOCK_FILE),
                    command("Sélectionner une action          F10"_cp, cmd::SELECT_STOCK),
                    separator(),
                    submenu("Recevoir les cours... ", RECEIVE_MENU),
                    submenu("Visualiser un graphique standard... ", CHART_MENU),
                    submenu("Lire/Modifier les actions... ", EDIT_MENU),
                    submenu("Gérer un portefeuille... "_cp, PORTFOLIO_MENU),
                    separator(),
                    submenu("Hit parade... ", HIT_PARADE_MENU),
                    submenu("Analyse graphique... ", ANALYSIS_MENU),
                    separator(),
                    command("Quitter", cmd::QUIT)}});

  MenuDefinition minitel{MINITEL_MENU, 20, 7, 60,
                   {command(communicationItemText(settings.dialPrefix),
                            cmd::ESTABLISH_COMMUNICATION)}};
  addLineSettings(minitel, settings);
  menus.push_back(std::move(minitel));

  return menus;
}

void defineShellMenus(MenuEngine& menus, const MenuSettingTexts& settings,
                      const std::function<void()>& afterFirstAverages) {
  menus.clearMenus();
  for (const MenuDefinition& definition : shellMenus(settings)) {
    menus.defineMenu(definition.number, definition.x1, definition.y1, definition.x2);
    int added = 0;
    for (const MenuItemDefinition& item : definition.items) {
      menus.addMenuItem(definition.number, item.text, item.hotPos, item.enabled, item.submenu,
                        item.command);
      ++added;
      if (definition.number == CHART_MENU && added == 5 && afterFirstAverages) afterFirstAverages();
    }
  }
}

}  // namespace tv
