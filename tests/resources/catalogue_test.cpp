// The program's own block: every dialog the commands build by id is there, with the flags,
// titles, control ids, kinds, texts, hot letters and help texts they rely on, and every
// template fits the screen.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "resources/dialog_resource_bytes.h"
#include "tui/dialog_resource.h"

namespace tv {
namespace {

using namespace tv::literals;

constexpr auto BUTTON = ControlKind::CONTROL_BUTTON;
constexpr auto TEXT = ControlKind::CONTROL_TEXT;
constexpr auto EDIT = ControlKind::CONTROL_EDIT;
constexpr auto NUMBER = ControlKind::CONTROL_NUMBER;

class ProgramResource : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    resource_ = new DialogResource();
    loadResult_ = loadDialogResource(dialogResourceBytes(), *resource_);
  }
  static void TearDownTestSuite() {
    delete resource_;
    resource_ = nullptr;
  }
  static const DialogResource& resource() { return *resource_; }
  static ErrorCode loadResult() { return loadResult_; }

 private:
  static DialogResource* resource_;
  static ErrorCode loadResult_;
};
DialogResource* ProgramResource::resource_ = nullptr;
ErrorCode ProgramResource::loadResult_ = -9999;

const Control* controlOf(const Dialog& dialog, int id) {
  for (const Control& c : dialog.controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

TEST_F(ProgramResource, LoadsEveryCatalogueTemplateInIncreasingOrder) {
  ASSERT_EQ(loadResult(), OK);
  std::set<int> ids;
  int previous = 0;
  for (const DialogTemplate& t : resource().templates()) {
    EXPECT_GT(t.id, previous) << "templates stand in increasing id order";
    previous = t.id;
    ids.insert(t.id);
  }
  for (int id = 1000; id <= 1103; ++id) {
    if (id == 1069) continue;  // not in the catalogue
    EXPECT_TRUE(ids.count(id)) << "dialog " << id << " missing";
  }
  EXPECT_EQ(resource().stringSlots(), resource().strings().size() + 1);
  const ResourceString* empty = resource().findResourceString(EMPTY_STRING_ID);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->text.empty());
}

// Catalogue: showFlags, the title (nullptr: none) and the first fixed static text in template
// order (nullptr: none or not checked).
struct CatalogueEntry {
  int id;
  std::uint16_t flags;
  const char* title;
  const char* firstText;
};

const CatalogueEntry CATALOGUE[] = {
    {1000, 0x3333, " Erreur ", nullptr},
    {1001, 0x0000, nullptr, "Choisir un fichier d'actions"},
    {1002, 0x2222, nullptr, "Entrer un nom de fichier :"},
    {1003, 0x3333, nullptr, "Ce fichier n'existe pas."},
    {1004, 0x3333, " Vérifier ", "Ce fichier n'existe pas,"},
    {1005, 0x2222, nullptr, "Entrer le nombre de cours"},
    {1006, 0x3333, " Erreur ", "Nombre de cours incorrect"},
    {1007, 0x0000, nullptr, "Création d'un fichier de valeurs"},
    {1008, 0x0000, nullptr, nullptr},
    {1009, 0x0000, nullptr, "Sélectionner une action :"},
    {1010, 0x2222, nullptr, "Entrer les premières lettres"},
    {1011, 0x3333, " Vérifier ", "Enlever cette action du fichier ?"},
    {1012, 0x0000, nullptr, "Lecture des cours"},
    {1013, 0x0000, nullptr, "Modification d'un cours"},
    {1014, 0x2222, nullptr, "Entrer le nouveau cours."},
    {1015, 0x2222, nullptr, "TICKERVUE  version 3.0 "},
    {1016, 0x0000, nullptr, "Action inconnue dans le fichier :"},
    {1017, 0x2222, nullptr, "Aucun cours n'a été recu"},
    {1018, 0x2222, " Réception terminée ", "Stocker cette"},
    {1019, 0x0000, nullptr, "Mise à jour du fichier en cours"},
    {1020, 0x2222, nullptr, nullptr},
    {1021, 0x2222, nullptr, "Entrer le nombre de cotations"},
    {1022, 0x3333, " Erreur ", "Erreur : Il y a trop de commandes"},
    {1023, 0x2222, nullptr, "Stocker cette commande minitel ?"},
    {1024, 0x2222, nullptr, "Entrer un nom de commande minitel"},
    {1025, 0x2222, nullptr, "Connexion Marex Journals impossible"},
    {1026, 0x3333, " Vérifier ", "Le minitel ne répond pas."},
    {1027, 0x0000, nullptr, "Création d'une commande minitel"},
    {1028, 0x0000, " Réception en cours ", nullptr},
    {1029, 0x2222, nullptr, "Donner le nom du fichier :"},
    {1030, 0x3333, " Vérifier ", "Ce fichier existe déjà,"},
    {1031, 0x3321, nullptr, "Entrer des chiffres "},
    {1032, 0x0000, nullptr, "Diviser : "},
    {1033, 0x3333, nullptr, "Vérifier les derniers cours reçus."},
    {1034, 0x2222, nullptr, "Visualiser une COMMANDE MINITEL"},
    {1035, 0x0000, nullptr, "Choix de la période"},
    {1036, 0x0000, nullptr, "Choisir une commande minitel"},
    {1037, 0x0000, nullptr, "Sélectionner l'action qui"},
    {1038, 0x2222, nullptr, "Modifier le nom de l'action dans le fichier"},
    {1039, 0x2222, nullptr, "Entrer le diviseur :"},
    {1040, 0x0000, nullptr, "Impression en cours."},
    {1041, 0x3333, " Vérifier ", "Erreur sur l'imprimante."},
    {1042, 0x0000, nullptr, "Impression d'un graphique"},
    {1043, 0x3333, " Vérifier ", "Remplacer la commande minitel"},
    {1044, 0x0000, nullptr, "Modifier l'échelle"},
    {1045, 0x2222, nullptr, "Entrer le cours :"},
    {1046, 0x2222, nullptr, "Visualiser les noms d'actions"},
    {1047, 0x2222, nullptr, "Insérer la disquette contenant le fichier"},
    {1048, 0x2222, nullptr, "Evaluer une formule"},
    {1049, 0x2222, nullptr, "Saisir une opération pour l'action"},
    {1050, 0x2222, nullptr, "Donner le nom de l'action"},
    {1051, 0x0000, nullptr, "Choisir un portefeuille"},
    {1052, 0x0000, nullptr, "Sélectionner une action :"},
    {1053, 0x0000, nullptr, "Sélectionner une action :"},
    {1054, 0x2222, nullptr, "Entrer le dividende total des actions"},
    {1055, 0x0000, nullptr, "Opération sur le portefeuille"},
    {1056, 0x2222, nullptr, "Entrer le montant total"},
    {1057, 0x2222, nullptr, "Entrer le nombre d'actions :"},
    {1058, 0x2222, nullptr, "Entrer la date de l'opération sous la forme JJ/MM/AA"},
    {1059, 0x2222, nullptr, "Journal des opérations"},
    {1060, 0x2222, nullptr, "Valeur en bourse"},
    {1061, 0x3333, "Entrer une formule", " FONCTIONS UTILISABLES POUR LE HIT PARADE"},
    {1062, 0x3321, " Erreur ", "Nombre incorrect"},
    {1063, 0x3333, " Attention ", "Cette opération est impossible"},
    {1064, 0x3333, " Vérifier ", "Enlever cette action du portefeuille ?"},
    {1065, 0x0000, nullptr, "Actualisation du cours d'une action"},
    {1066, 0x3333, " Attention ", "Impossible de trouver le fichier d'actions"},
    {1067, 0x2222, nullptr, "Portefeuille :"},
    {1068, 0x2222, nullptr, "L'action à introduire existe-t-elle"},
    {1070, 0x2222, nullptr, "Entrer le cours de l'action"},
    {1071, 0x0000, nullptr, "Opération sur le portefeuille"},
    {1072, 0x3333, " Vérifier ", "Connexion Marex Journals impossible"},
    {1073, 0x3311, " Erreur ", "Le fichier ne contient pas d'action"},
    {1074, 0x0000, nullptr, "Analyse graphique"},
    {1075, 0x0000, nullptr, nullptr},
    {1076, 0x0000, nullptr, "Expression :"},
    {1077, 0x0000, nullptr, "Exporter : "},
    {1078, 0x0002, nullptr, nullptr},
    {1079, 0x3333, " Vérifier ", "Remplacer les cours manquants de"},
    {1080, 0x3333, nullptr, " FONCTIONS UTILISABLES POUR LE HIT PARADE"},
    {1081, 0x0000, nullptr, "Choisir une formule"},
    {1082, 0x0000, nullptr, "Exporter les actions sélectionnées"},
    {1083, 0x0000, nullptr, nullptr},
    {1084, 0x0000, nullptr, "Hit Parade"},
    {1085, 0x0000, nullptr, nullptr},
    {1086, 0x2222, nullptr, nullptr},
    {1087, 0x3333, "Entrer une formule", "FONCTIONS UTILISABLES POUR LES GRAPHIQUES"},
    {1088, 0x3333, nullptr, "FONCTIONS UTILISABLES POUR LES GRAPHIQUES"},
    {1089, 0x2222, nullptr, "RECEPTION DES COURS :"},
    {1090, 0x3333, " Erreur ", nullptr},
    {1091, 0x3333, " Erreur ", nullptr},
    {1092, 0x0000, nullptr, nullptr},
    {1093, 0x0000, nullptr, "Connexion en cours"},
    {1094, 0x0000, nullptr, nullptr},
    {1095, 0x0000, nullptr, "ZERO"},
    {1096, 0x0000, nullptr, "F1        : Guide"},
    {1097, 0x3333, " Vérifier ", "Problème  MODEM ou Minitel"},
    {1098, 0x3333, " Vérifier ", "Connexion à Télétel 3 impossible"},
    {1099, 0x2222, nullptr, "Entrer le préfixe de numérotation (chiffres)"},
    {1100, 0x0000, nullptr, "Tapez la COMMANDE MINITEL "},
    {1101, 0x0000, nullptr, nullptr},
    {1102, 0x2222, nullptr, "Entrer la commande Hayes de sélection"},
    {1103, 0x0000, nullptr, "Configurer le MODEM"},
};

TEST_F(ProgramResource, CatalogueFlagsTitlesAndFirstTexts) {
  for (const CatalogueEntry& entry : CATALOGUE) {
    SCOPED_TRACE("dialog " + std::to_string(entry.id));
    const DialogTemplate* t = resource().findTemplate(entry.id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->showFlags, entry.flags);
    Dialog dialog;
    buildDialog(resource(), entry.id, dialog);
    EXPECT_EQ(dialog.id, entry.id);
    EXPECT_EQ(dialog.showFlags, entry.flags);
    if (entry.title) {
      EXPECT_EQ(toUtf8(dialog.title), entry.title);
    } else {
      EXPECT_EQ(t->titleId, NO_STRING);
      EXPECT_TRUE(dialog.title.empty());
    }
    if (entry.firstText) {
      Cp437String first;
      for (const ControlTemplate& ct : t->controls) {
        const ResourceString* s = resource().findResourceString(ct.textId);
        if (ct.kind == TEXT && s && !s->text.empty()) {
          first = Cp437String(s->text);
          break;
        }
      }
      EXPECT_EQ(toUtf8(first), entry.firstText);
    }
  }
}

// What the commands address by id. hot: the expected hot letter of a button (0: none);
// help: nullptr when not checked.
struct ExpectedControl {
  int dialog;
  int control;
  ControlKind kind;
  const char* text;
  char hot;
  const char* help;
};

const ExpectedControl CONTROLS[] = {
    // error box and the small engine boxes
    {1000, 12, TEXT, "", 0, nullptr},
    {1000, 1, BUTTON, "  Ok", 'O', nullptr},
    {1002, 10, TEXT, "Entrer un nom de fichier :", 0, nullptr},
    {1002, 12, EDIT, "", 0, nullptr},
    {1019, 10, TEXT, "Mise à jour du fichier en cours", 0, nullptr},
    {1019, 1, EDIT, "", 0, nullptr},
    {1031, 1, BUTTON, "  Ok", 'O', nullptr},
    {1047, 10, TEXT, "Insérer la disquette contenant le fichier", 0, nullptr},
    {1047, 20, TEXT, "", 0, nullptr},
    {1047, 21, TEXT, "", 0, nullptr},
    {1047, 22, TEXT, "dans le lecteur", 0, nullptr},
    {1047, 1, BUTTON, " Ok", 'O', "Après avoir mis la disquette dans le lecteur"},
    {1047, 2, BUTTON, " Annuler", 'A', "Pour abandonner l'opération"},
    // file selectors and file names
    {1001, 10, TEXT, "Choisir un fichier d'actions", 0, nullptr},
    {1001, 11, TEXT, "Répertoire ", 0, nullptr},
    {1001, 12, EDIT, "", 0, nullptr},
    {1001, 1, BUTTON, " Ok", 'O', "Pour ouvrir le fichier sélectionné"},
    {1001, 3, BUTTON, " Saisir", 'S', nullptr},
    {1001, 2, BUTTON, " Annuler", 'A', nullptr},
    {1036, 10, TEXT, "Choisir une commande minitel", 0, nullptr},
    {1036, 11, TEXT, "Répertoire ", 0, nullptr},
    {1036, 12, EDIT, "", 0, nullptr},
    {1036, 1, BUTTON, " Ok", 'O', nullptr},
    {1036, 3, BUTTON, " Saisir", 'S', nullptr},
    {1036, 2, BUTTON, " Annuler", 'A', nullptr},
    {1051, 10, TEXT, "Choisir un portefeuille", 0, nullptr},
    {1051, 11, TEXT, "Répertoire ", 0, nullptr},
    {1051, 12, EDIT, "", 0, nullptr},
    {1051, 1, BUTTON, " Ok", 'O', nullptr},
    {1051, 3, BUTTON, " Saisir", 'S', "Pour entrer le nom du portefeuille"},
    {1051, 2, BUTTON, " Annuler", 'A', nullptr},
    {1081, 10, TEXT, "Choisir une formule", 0, nullptr},
    {1081, 12, EDIT, "", 0, nullptr},
    {1081, 1, BUTTON, " Ok", 'O', nullptr},
    {1081, 3, BUTTON, " Saisir", 'S', nullptr},
    {1081, 2, BUTTON, " Annuler", 'A', nullptr},
    {1003, 3, BUTTON, "  Ok", 'O', nullptr},
    {1004, 11, TEXT, "le créer ?", 0, nullptr},
    {1004, 1, BUTTON, " Oui", 'O', nullptr},
    {1004, 2, BUTTON, " Non", 'N', nullptr},
    {1029, 1, EDIT, "", 0, nullptr},
    {1030, 11, TEXT, "l'écraser ?", 0, nullptr},
    {1030, 1, BUTTON, " Oui", 'O', nullptr},
    {1030, 2, BUTTON, " Non", 'N', nullptr},
    // stock-file commands
    {1005, 12, EDIT, "", 0, nullptr},
    {1007, 30, TEXT, "Nom  du  fichier  :", 0, nullptr},
    {1007, 31, TEXT, "Commande minitel :", 0, nullptr},
    {1007, 32, TEXT, "Nombre maximum de cours :", 0, nullptr},
    {1007, 22, TEXT, "", 0, nullptr},
    {1007, 21, TEXT, "", 0, nullptr},
    {1007, 20, TEXT, "", 0, nullptr},
    {1007, 3, BUTTON, " Nom", 'N', nullptr},
    {1007, 2, BUTTON, " Commande", 'C', nullptr},
    {1007, 4, BUTTON, " Maxi", 'M', nullptr},
    {1007, 1, BUTTON, " Ok", 'O', "pour créer le fichier défini ci-dessus"},
    {1007, 5, BUTTON, " Annuler", 'A', "Pour revenir sans rien modifier"},
    {1008, 10, TEXT, "", 0, nullptr},
    {1008, 11, TEXT, "", 0, nullptr},
    {1008, 21, TEXT, "", 0, nullptr},
    {1008, 13, TEXT, "", 0, nullptr},
    {1008, 22, TEXT, "", 0, nullptr},
    {1009, 11, TEXT, "Fichier ", 0, nullptr},
    {1009, 1, BUTTON, " Ok", 'O', nullptr},
    {1009, 3, BUTTON, " Saisir", 'S', nullptr},
    {1009, 2, BUTTON, " Annuler", 'A', nullptr},
    {1010, 12, EDIT, "", 0, nullptr},
    {1011, 2, BUTTON, " Oui", 'O', "Pour enlever DEFINITIVEMENT cette valeur du fichier"},
    {1011, 1, BUTTON, " Non", 'N', nullptr},
    {1012, 11, TEXT, "Action : ", 0, nullptr},
    {1012, 1, BUTTON, " Ok", 'O', "Pour revenir"},
    {1012, 5, BUTTON, " Imprimer", 'I', nullptr},
    {1012, 6, BUTTON, " Exporter", 'E', nullptr},
    {1013, 11, TEXT, "Action : ", 0, nullptr},
    {1013, 1, BUTTON, " Ok", 'O', "Pour adopter ce cours"},
    {1013, 3, BUTTON, " Changer", 'C', nullptr},
    {1013, 2, BUTTON, " Annuler", 'A', nullptr},
    {1014, 12, EDIT, "", 0, nullptr},
    {1016, 20, TEXT, "", 0, nullptr},
    {1016, 1, BUTTON, " Rajouter", 'R', "Pour rajouter cette action dans le fichier"},
    {1016, 2, BUTTON, " Modifier", 'M', "Pour changer le nom de l'action"},
    {1016, 3, BUTTON, " Ignorer", 'I', "Pour ignorer cette action"},
    {1017, 1, BUTTON, "  Ok", 'O', nullptr},
    {1018, 10, TEXT, "", 0, nullptr},
    {1018, 11, TEXT, "", 0, nullptr},
    {1018, 13, TEXT, "réception ?", 0, nullptr},
    {1018, 1, BUTTON, " Oui", 'O', "Pour mettre à jour le fichier des valeurs, "},
    {1018, 2, BUTTON, " Non", 'N', "Pour abandonner cette réception"},
    {1020, 10, TEXT, "", 0, nullptr},
    {1020, 1, BUTTON, " Ok", 'O', nullptr},
    {1020, 2, BUTTON, " Annuler", 'A', nullptr},
    {1032, 15, TEXT, "", 0, nullptr},
    {1032, 40, TEXT, "du", 0, nullptr},
    {1032, 6, TEXT, "", 0, nullptr},
    {1032, 41, TEXT, "au", 0, nullptr},
    {1032, 5, TEXT, "", 0, nullptr},
    {1032, 42, TEXT, "Par  :", 0, nullptr},
    {1032, 30, TEXT, "?", 0, nullptr},
    {1032, 3, BUTTON, " Début", 'D', "Pour choisir la date de début "},
    {1032, 2, BUTTON, " Fin", 'F', "Pour choisir la date de fin "},
    {1032, 4, BUTTON, " dIviseur", 'I', nullptr},
    {1032, 1, BUTTON, " Ok", 'O', nullptr},
    {1032, 9, BUTTON, " Annuler", 'A', nullptr},
    {1033, 11, TEXT, "Si nécessaire, refaire une réception.", 0, nullptr},
    {1033, 1, BUTTON, "  Ok", 'O', nullptr},
    {1035, 10, TEXT, "Date de début :", 0, nullptr},
    {1035, 11, TEXT, "Date de fin   :", 0, nullptr},
    {1035, 2, BUTTON, " Début", 'D', "Pour choisir la date de début "},
    {1035, 3, BUTTON, " Fin", 'F', "Pour choisir la date de fin "},
    {1035, 1, BUTTON, " Ok", 'O', "Pour accepter cette période et revenir au menu"},
    {1035, 5, BUTTON, " Annuler", 'A', "Pour revenir sans rien modifier"},
    {1037, 11, TEXT, "correspond à ", 0, nullptr},
    {1037, 1, BUTTON, " Ok", 'O', nullptr},
    {1037, 3, BUTTON, " Saisir", 'S', nullptr},
    {1037, 2, BUTTON, " Annuler", 'A', nullptr},
    {1038, 11, TEXT, "Ancien nom     :", 0, nullptr},
    {1038, 12, TEXT, "Nom reçu       :", 0, nullptr},
    {1038, 13, TEXT, "Adopter le nouveau nom reçu ?", 0, nullptr},
    {1038, 1, BUTTON, " Oui", 'O', "Pour adopter le nouveau nom reçu"},
    {1038, 2, BUTTON, " Non", 'N', "Pour conserver l'ancien nom dans le fichier"},
    {1038, 3, BUTTON, " Annuler", 'A', "Pour conserver l'ancien nom dans le fichier"},
    {1039, 12, EDIT, "", 0, nullptr},
    {1043, 11, TEXT, "", 0, nullptr},
    {1043, 12, TEXT, "par ", 0, nullptr},
    {1043, 1, BUTTON, " Oui", 'O', "Pour remplacer la commande minitel du fichier d'actions"},
    {1043, 2, BUTTON, " Non", 'N', nullptr},
    {1046, 11, TEXT, "Fichier ", 0, nullptr},
    {1046, 1, BUTTON, " Ok", 'O', nullptr},
    {1046, 5, BUTTON, " Imprimer", 'I', nullptr},
    {1073, 1, BUTTON, "  Ok", 'O', nullptr},
    {1077, 15, TEXT, "", 0, nullptr},
    {1077, 6, TEXT, "", 0, nullptr},
    {1077, 5, TEXT, "", 0, nullptr},
    {1077, 42, TEXT, "Format : ", 0, nullptr},
    {1077, 30, TEXT, "", 0, nullptr},
    {1077, 4, BUTTON, " Format", 'r', nullptr},
    {1077, 3, BUTTON, " Début", 'D', nullptr},
    {1077, 2, BUTTON, " Fin", 'F', nullptr},
    {1077, 1, BUTTON, " Ok", 'O', nullptr},
    {1077, 9, BUTTON, " Annuler", 'A', nullptr},
    {1078, 1, BUTTON, " ascIi", 'I', nullptr},
    {1078, 3, BUTTON, " Sylk", 'S', nullptr},
    {1078, 4, BUTTON, " Dif", 'D', nullptr},
    {1078, 2, BUTTON, " Annuler", 'A', nullptr},
    {1079, 11, TEXT, "", 0, nullptr},
    {1079, 12, TEXT, "par les cours de", 0, nullptr},
    {1079, 13, TEXT, "", 0, nullptr},
    {1079, 2, BUTTON, " Oui", 'O', "Pour remplacer les cours"},
    {1079, 1, BUTTON, " Non", 'N', nullptr},
    {1082, 7, BUTTON, " Met/enlève", 'M', nullptr},
    {1082, 49, BUTTON, " Tout", 'T', nullptr},
    {1082, 48, BUTTON, " Période", 'P', nullptr},
    {1082, 4, BUTTON, " Format", 'F', nullptr},
    {1082, 1, BUTTON, " Ok", 'O', nullptr},
    {1082, 9, BUTTON, " Annuler", 'A', nullptr},
    {1086, 10, TEXT, "", 0, nullptr},
    {1086, 1, BUTTON, " Ok", 'O', nullptr},
    {1086, 2, BUTTON, " Annuler", 'A', nullptr},
    // chart
    {1021, 12, EDIT, "", 0, nullptr},
    {1040, 5, EDIT, "", 0, nullptr},
    {1040, 1, BUTTON, " Annuler", 'A', nullptr},
    {1041, 2, BUTTON, " Recommencer", 'R', nullptr},
    {1041, 1, BUTTON, " Annuler", 'A', nullptr},
    {1042, 11, TEXT, "Imprimante :  ", 0, nullptr},
    {1042, 20, TEXT, "", 0, nullptr},
    {1042, 3, BUTTON, " Imprimante", 'I', nullptr},
    {1042, 2, BUTTON, " Grand", 'G', "Pour obtenir un graphique d'une page (format A4)"},
    {1042, 1, BUTTON, " Petit", 'P', "Pour obtenir un graphique d'une demi-page"},
    {1042, 4, BUTTON, " Annuler", 'A', nullptr},
    {1044, 13, TEXT, "Maximum :", 0, nullptr},
    {1044, 14, TEXT, "Minimum :", 0, nullptr},
    {1044, 10, TEXT, "", 0, nullptr},
    {1044, 11, TEXT, "", 0, nullptr},
    {1044, 1, BUTTON, " Ok", 'O', nullptr},
    {1044, 2, BUTTON, " Mini", 'M', nullptr},
    {1044, 3, BUTTON, " maXi", 'X', nullptr},
    {1044, 4, BUTTON, " aUto", 'U', nullptr},
    {1044, 9, BUTTON, " Annuler", 'A', nullptr},
    {1045, 12, EDIT, "", 0, nullptr},
    // formulas
    {1061, 12, EDIT, "", 0, nullptr},
    {1061, 31, TEXT, "dinter(date1,date2,fonction1,fonction2)", 0, nullptr},
    {1061, 35, TEXT, "valprf(date)", 0, nullptr},
    {1074, 11, TEXT, "", 0, nullptr},
    {1074, 1, BUTTON, " Exécuter", 'E', "Pour lancer l'exécution"},
    {1074, 2, BUTTON, " Annuler", 'A', nullptr},
    {1074, 3, BUTTON, " Formule", 'F', nullptr},
    {1074, 4, BUTTON, " Sélect", 'S', nullptr},
    {1074, 5, BUTTON, " Période", 'P', nullptr},
    {1075, 10, TEXT, "", 0, nullptr},
    {1075, 11, TEXT, "", 0, nullptr},
    {1075, 13, TEXT, "", 0, nullptr},
    {1075, 14, TEXT, "", 0, nullptr},
    {1075, 1, BUTTON, "  Ok", 'O', nullptr},
    {1075, 2, BUTTON, " Graphique", 'G', nullptr},
    {1075, 3, BUTTON, " Trier", 'T', nullptr},
    {1075, 4, BUTTON, " Imprimer", 'I', nullptr},
    {1075, 5, BUTTON, " Stop", 'S', nullptr},
    {1080, 12, TEXT, "", 0, nullptr},
    {1080, 1, BUTTON, "  Ok", 'O', nullptr},
    {1080, 3, BUTTON, " Modifier", 'M', nullptr},
    {1080, 4, BUTTON, " Sauver", 'S', nullptr},
    {1080, 2, BUTTON, " Annuler", 'A', nullptr},
    {1080, 5, BUTTON, " Exécuter", 'E', nullptr},
    {1083, 10, TEXT, "", 0, nullptr},
    {1083, 1, BUTTON, "  Ok", 'O', nullptr},
    {1083, 2, BUTTON, " Annuler", 'A', nullptr},
    {1084, 11, TEXT, "", 0, nullptr},
    {1084, 1, BUTTON, " Exécuter", 'E', nullptr},
    {1084, 2, BUTTON, " Annuler", 'A', nullptr},
    {1084, 3, BUTTON, " Formule", 'F', nullptr},
    {1084, 4, BUTTON, " Sélect", 'S', nullptr},
    {1085, 10, TEXT, "", 0, nullptr},
    {1085, 11, TEXT, "", 0, nullptr},
    {1085, 13, TEXT, "", 0, nullptr},
    {1085, 14, TEXT, "", 0, nullptr},
    {1085, 1, BUTTON, "  Ok", 'O', nullptr},
    {1085, 2, BUTTON, " Graphique", 'G', nullptr},
    {1087, 12, EDIT, "", 0, nullptr},
    {1088, 12, TEXT, "", 0, nullptr},
    {1088, 5, BUTTON, " Exécuter", 'E', nullptr},
    // portfolio
    {1049, 21, TEXT, "", 0, nullptr},
    {1049, 1, BUTTON, " aChat", 'C', "Pour introduire une opération d'achat"},
    {1049, 3, BUTTON, " Vente", 'V', "Pour introduire une opération de vente"},
    {1049, 4, BUTTON, " Dividende", 'D', "Pour introduire un dividende "},
    {1049, 2, BUTTON, " Annuler", 'A', nullptr},
    {1050, 12, EDIT, "", 0, nullptr},
    {1053, 11, TEXT, "Fichier ", 0, nullptr},
    {1053, 12, EDIT, "", 0, nullptr},
    {1053, 1, BUTTON, " Ok", 'O', "Pour saisir une opération sur l'action sélectionnée"},
    {1053, 2, BUTTON, " Annuler", 'A', nullptr},
    {1055, 14, TEXT, "", 0, nullptr},
    {1055, 22, TEXT, "", 0, nullptr},
    {1055, 21, TEXT, "", 0, nullptr},
    {1055, 20, TEXT, "", 0, nullptr},
    {1055, 30, TEXT, "", 0, nullptr},
    {1055, 40, TEXT, "Prix total :", 0, nullptr},
    {1055, 41, TEXT, "Nombre d'actions :", 0, nullptr},
    {1055, 42, TEXT, "Date :", 0, nullptr},
    {1055, 4, BUTTON, " Montant", 'M', nullptr},
    {1055, 2, BUTTON, " Nombre", 'N', nullptr},
    {1055, 7, BUTTON, " Date", 'D', nullptr},
    {1055, 1, BUTTON, "  Ok", 'O', nullptr},
    {1055, 5, BUTTON, " Annuler", 'A', nullptr},
    {1056, 12, NUMBER, "", 0, nullptr},
    {1057, 12, NUMBER, "", 0, nullptr},
    {1058, 12, EDIT, "", 0, nullptr},
    {1059, 60, TEXT, "", 0, nullptr},
    {1059, 14, TEXT, "Nom", 0, nullptr},
    {1059, 15, TEXT, "Date", 0, nullptr},
    {1059, 11, TEXT, "Achat", 0, nullptr},
    {1059, 12, TEXT, "Vente", 0, nullptr},
    {1059, 13, TEXT, "Dividende", 0, nullptr},
    {1059, 16, TEXT, "Nb", 0, nullptr},
    {1059, 17, TEXT, "unitaire", 0, nullptr},
    {1059, 18, TEXT, "Total│", 0, nullptr},
    {1059, 19, TEXT, "FF", 0, nullptr},
    {1059, 2, BUTTON, " Imprimer", 'I', "Pour imprimer"},
    {1059, 5, BUTTON, " Chrono", 'C', "Pour voir les opérations chronologiquement"},
    {1059, 4, BUTTON, " Alpha", 'A', "Pour voir le journal action par action"},
    {1060, 12, TEXT, "", 0, nullptr},
    {1060, 15, TEXT, "Nom", 0, nullptr},
    {1060, 16, TEXT, "│  Nb", 0, nullptr},
    {1060, 17, TEXT, "Coût-net│", 0, nullptr},
    {1060, 18, TEXT, " Date", 0, nullptr},
    {1060, 19, TEXT, "Cours", 0, nullptr},
    {1060, 20, TEXT, "Total│", 0, nullptr},
    {1060, 13, TEXT, "Francs", 0, nullptr},
    {1060, 21, TEXT, "Gain", 0, nullptr},
    {1060, 22, TEXT, "%", 0, nullptr},
    {1060, 1, BUTTON, " Ok", 'O', "Pour revenir"},
    {1060, 2, BUTTON, " Supprimer", 'S', "Pour enlever DEFINITIVEMENT cette action du portefeuille"},
    {1060, 3, BUTTON, " Imprimer", 'I', "Pour imprimer"},
    {1062, 1, BUTTON, "  Ok", 'O', nullptr},
    {1063, 11, TEXT, "car le portefeuille est plein.", 0, nullptr},
    {1063, 1, BUTTON, "  Ok", 'O', nullptr},
    {1064, 10, TEXT, "", 0, nullptr},
    {1064, 2, BUTTON, "  Oui", 'O', nullptr},
    {1064, 1, BUTTON, "  Non", 'N', nullptr},
    {1065, 22, TEXT, "", 0, nullptr},
    {1065, 21, TEXT, "", 0, nullptr},
    {1065, 20, TEXT, "", 0, nullptr},
    {1065, 4, BUTTON, " Cours", 'C', "Pour entrer le dernier cours"},
    {1065, 2, BUTTON, " Date", 'D', "Pour entrer la date du dernier cours"},
    {1065, 1, BUTTON, " Ok", 'O', nullptr},
    {1065, 5, BUTTON, " Annuler", 'A', nullptr},
    {1066, 5, TEXT, "", 0, nullptr},
    {1066, 11, TEXT, "Rechercher le fichier servant à la mise à jour ?", 0, nullptr},
    {1066, 12, TEXT, "(Autre répertoire, nom de fichier ... )", 0, nullptr},
    {1066, 2, BUTTON, "  Oui", 'O', nullptr},
    {1066, 1, BUTTON, " Non", 'N', nullptr},
    {1067, 10, TEXT, "Portefeuille :", 0, nullptr},
    {1068, 11, TEXT, "dans un fichier d'actions ?", 0, nullptr},
    {1068, 1, BUTTON, "  Oui", 'O', "Pour ajouter une action présente dans un fichier"},
    {1068, 2, BUTTON, "  Non", 'N', "Pour ajouter une action qui n'existe pas dans un fichier"},
    {1068, 3, BUTTON, " Annuler", 'A', nullptr},
    {1070, 12, NUMBER, "", 0, nullptr},
    {1071, 14, TEXT, "", 0, nullptr},
    {1071, 22, TEXT, "", 0, nullptr},
    {1071, 21, TEXT, "", 0, nullptr},
    {1071, 30, TEXT, "", 0, nullptr},
    {1071, 40, TEXT, "Dividende total:", 0, nullptr},
    {1071, 4, BUTTON, " Montant", 'M', nullptr},
    {1071, 7, BUTTON, " Date", 'D', nullptr},
    {1071, 1, BUTTON, "  Ok", 'O', nullptr},
    {1071, 5, BUTTON, " Annuler", 'A', nullptr},
    // reception and minitel commands
    {1022, 1, BUTTON, "  Ok", 'O', nullptr},
    {1023, 1, BUTTON, " Oui", 'O', nullptr},
    {1023, 2, BUTTON, " Non", 'N', "Pour abandonner cette commande minitel"},
    {1025, 11, TEXT, "INSTRUCTIONS :", 0, nullptr},
    {1025, 12, TEXT, "TELEPHONE: composer le 3615 ", 0, nullptr},
    {1025, 13, TEXT, "et attendre le sifflement", 0, nullptr},
    {1025, 14, TEXT, "MINITEL:  CONNEXION/FIN et raccrocher", 0, nullptr},
    {1025, 15, TEXT, "ORDINATEUR: choisir Ok pour recevoir", 0, nullptr},
    {1025, 1, BUTTON, " Ok", 'O', nullptr},
    {1025, 2, BUTTON, " Annuler", 'A', nullptr},
    {1026, 11, TEXT, "L'avez vous allumé et connecté ?", 0, nullptr},
    {1026, 12, TEXT, "Le cable de liaison PC-minitel est-il en place ?", 0, nullptr},
    {1026, 1, BUTTON, " Recommencer ", 'R', nullptr},
    {1026, 2, BUTTON, " Annuler ", 'A', nullptr},
    {1028, 10, TEXT, "", 0, nullptr},
    {1028, 11, TEXT, "", 0, nullptr},
    {1028, 2, BUTTON, " Annuler ", 'A', nullptr},
    {1034, 11, TEXT, "Fichier :", 0, nullptr},
    {1034, 1, BUTTON, "  Ok", 'O', nullptr},
    {1072, 1, BUTTON, " Recommencer ", 'R', nullptr},
    {1072, 2, BUTTON, " Annuler ", 'A', nullptr},
    {1092, 10, TEXT, "", 0, nullptr},
    {1092, 1, BUTTON, " Ok", 'O', nullptr},
    {1092, 2, BUTTON, " Annuler", 'A', nullptr},
    {1093, 11, TEXT, "┌────────────────────┐", 0, nullptr},
    {1093, 12, TEXT, "", 0, nullptr},
    {1093, 13, TEXT, "└────────────────────┘", 0, nullptr},
    {1093, 2, BUTTON, " Annuler ", 'A', nullptr},
    {1096, 11, TEXT, "F2        : Sommaire", 0, nullptr},
    {1096, 15, TEXT, "F6        : Répétition", 0, nullptr},
    {1096, 16, TEXT, "<--       : Correction", 0, nullptr},
    {1096, 17, TEXT, "<┘        : Envoi", 0, nullptr},
    {1096, 18, TEXT, "Echap(Esc): Connexion/Fin", 0, nullptr},
    {1097, 1, BUTTON, " Recommencer ", 'R', nullptr},
    {1097, 2, BUTTON, " Annuler ", 'A', nullptr},
    {1098, 1, BUTTON, " Recommencer ", 'R', nullptr},
    {1098, 2, BUTTON, " Annuler ", 'A', nullptr},
    {1099, 11, TEXT, "suivi éventuellement de la lettre :", 0, nullptr},
    {1099, 13, TEXT, "P  pour ajouter une Pause (2s)", 0, nullptr},
    {1099, 14, TEXT, "T  pour attendre une Tonalité", 0, nullptr},
    {1099, 12, EDIT, "", 0, nullptr},
    {1100, 11, TEXT, "(avec le clavier du PC)", 0, nullptr},
    {1101, 10, TEXT, "", 0, nullptr},
    {1101, 1, BUTTON, " Ok", 'O', nullptr},
    {1101, 2, BUTTON, " Annuler", 'A', nullptr},
    {1102, 11, TEXT, "' Mode V23 Appel '", 0, nullptr},
    {1102, 12, EDIT, "", 0, nullptr},
    {1103, 10, TEXT, "", 0, nullptr},
    {1103, 11, TEXT, "", 0, nullptr},
    {1103, 12, TEXT, "", 0, nullptr},
    {1103, 2, BUTTON, " Vitesse ", 'V', nullptr},
    {1103, 3, BUTTON, " IRQ ", 'I', nullptr},
    {1103, 4, BUTTON, " Commande Hayes ", 'C', nullptr},
    {1103, 1, BUTTON, " Ok", 'O', nullptr},
    {1103, 5, BUTTON, " Annuler ", 'A', nullptr},
};

TEST_F(ProgramResource, ControlsTheCommandsAddress) {
  for (const ExpectedControl& e : CONTROLS) {
    SCOPED_TRACE("dialog " + std::to_string(e.dialog) + ", control " + std::to_string(e.control));
    Dialog dialog;
    buildDialog(resource(), e.dialog, dialog);
    const Control* c = controlOf(dialog, e.control);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, e.kind);
    EXPECT_EQ(toUtf8(c->text), e.text);
    if (e.kind == BUTTON) {
      EXPECT_EQ(c->hotLetter(), e.hot) << "hotPos " << int(c->hotPos);
      EXPECT_EQ(c->enabled, 1);
    }
    if (e.kind == TEXT) {
      EXPECT_EQ(c->enabled, 0);
    }
    if (e.help) {
      ASSERT_TRUE(c->help.has_value());
      EXPECT_EQ(toUtf8(*c->help), e.help);
    }
  }
}

// The function lists of the formula dialogs, in their order.
TEST_F(ProgramResource, FormulaDialogsListTheUsableFunctions) {
  const char* const all[] = {"cours(date,\"action\")", "courr(date1,date2,\"action\")",
                             "moy(date1,date2,fonction)", "varia(date1,date2,fonction)",
                             "plh(date1,date2,fonction)", "plb(date1,date2,fonction)",
                             "abs(fonction)", "log(fonction)", "moym(nombre,date,fonction)",
                             "dplh(date1,date2,fonction)", "dplb(date1,date2,fonction)",
                             "dinter(date1,date2,fonction1,fonction2)",
                             "vol(nombre,date,\"action\")", "rsi(nombre,date,\"action\")",
                             "inprf(\"action\")", "valprf(date)"};
  const std::set<std::string> notInGraphs = {"dplh(date1,date2,fonction)",
                                             "dplb(date1,date2,fonction)",
                                             "dinter(date1,date2,fonction1,fonction2)",
                                             "inprf(\"action\")"};
  for (int id : {1061, 1080, 1087, 1088}) {
    SCOPED_TRACE("dialog " + std::to_string(id));
    const bool graph = id == 1087 || id == 1088;
    std::vector<Cp437String> expected;
    for (const char* line : all) {
      if (!graph || !notInGraphs.count(line)) expected.push_back(fromUtf8(line));
    }
    std::vector<Cp437String> listed;
    const DialogTemplate* t = resource().findTemplate(id);
    ASSERT_NE(t, nullptr);
    for (const ControlTemplate& ct : t->controls) {
      if (ct.id >= 20 && ct.id <= 35) {
        listed.push_back(Cp437String(resource().findResourceString(ct.textId)->text));
      }
    }
    EXPECT_EQ(listed, expected);
  }
}

// Frames the Parts fix exactly, and the two side panels of the main screen.
TEST_F(ProgramResource, FixedFrames) {
  struct Frame {
    int id, x1, y1, x2, y2;
  };
  const Frame frames[] = {{1000, 13, 9, 56, 16}, {1002, 42, 15, 73, 20}, {1019, 7, 13, 47, 20},
                          {1031, 36, 15, 66, 21}, {1047, 4, 13, 70, 21}, {1008, 53, 1, 80, 9},
                          {1067, 53, 10, 80, 12}};
  for (const Frame& f : frames) {
    const DialogTemplate* t = resource().findTemplate(f.id);
    ASSERT_NE(t, nullptr) << f.id;
    EXPECT_EQ((std::array<int, 4>{t->x1, t->y1, t->x2, t->y2}),
              (std::array<int, 4>{f.x1, f.y1, f.x2, f.y2}))
        << "dialog " << f.id;
  }
  Dialog error;
  buildDialog(resource(), 1000, error);
  const Control* message = controlOf(error, 12);
  const Control* ok = controlOf(error, 1);
  ASSERT_TRUE(message && ok);
  // The message spans the whole interior, so the longest centred message fits one line.
  EXPECT_EQ((std::array<int, 4>{message->x1, message->y1, message->x2, message->y2}),
            (std::array<int, 4>{0, 1, 41, 4}));
  EXPECT_EQ((std::array<int, 4>{ok->x1, ok->y1, ok->x2, ok->y2}), (std::array<int, 4>{18, 4, 25, 6}));
  // The list runs in reverse template order: the button, then the message.
  ASSERT_EQ(error.controls.size(), 2u);
  EXPECT_EQ(error.controls.front().id, 1);
  EXPECT_EQ(error.controls.back().id, 12);
  EXPECT_EQ(ok->hotPos, 3);
}

// Input boxes: with a single enabled control that is an edit field, running the dialog edits
// it at once and returns its id, or -1 after Esc, which is what their callers rely on.
TEST_F(ProgramResource, InputBoxesHoldASingleEditField) {
  struct Case {
    int dialog;
    int field;
  };
  const Case cases[] = {{1002, 12}, {1005, 12}, {1010, 12}, {1014, 12}, {1021, 12}, {1024, 12},
                        {1029, 1},  {1039, 12}, {1045, 12}, {1048, 12}, {1050, 12}, {1054, 12},
                        {1056, 12}, {1057, 12}, {1058, 12}, {1061, 12}, {1070, 12}, {1087, 12},
                        {1099, 12}, {1102, 12}};
  for (const Case& c : cases) {
    Dialog dialog;
    buildDialog(resource(), c.dialog, dialog);
    int enabled = 0;
    const Control* field = nullptr;
    for (const Control& control : dialog.controls) {
      if (control.enabled) {
        ++enabled;
        field = &control;
      }
    }
    ASSERT_EQ(enabled, 1) << "dialog " << c.dialog;
    EXPECT_EQ(field->id, c.field) << "dialog " << c.dialog;
    EXPECT_TRUE(field->kind == EDIT || field->kind == NUMBER) << "dialog " << c.dialog;
    EXPECT_GE(field->y2 - field->y1 - 1, 1) << "dialog " << c.dialog << " field without a row";
  }
}

// Every template keeps to the window rows and every control to its dialog, so nothing the
// engine draws lands outside the frame or on the hint and help lines.
TEST_F(ProgramResource, EveryTemplateFitsTheScreenAndItsControlsTheirFrame) {
  for (const DialogTemplate& t : resource().templates()) {
    SCOPED_TRACE("dialog " + std::to_string(t.id));
    EXPECT_GE(t.x1, 1);
    EXPECT_LE(t.x2, 80);
    EXPECT_GE(t.y1, 1);
    EXPECT_LE(t.y2, 23);
    EXPECT_LT(t.x1, t.x2);
    EXPECT_LT(t.y1, t.y2);
    const int width = t.x2 - t.x1;
    const int height = t.y2 - t.y1;
    for (const ControlTemplate& c : t.controls) {
      const ResourceString* text = resource().findResourceString(c.textId);
      if (!text) continue;
      SCOPED_TRACE("control " + std::to_string(c.id));
      if (c.kind == TEXT) {
        EXPECT_LE(c.x2 + 1, width - 1);
        EXPECT_LE(c.y2, height);
        EXPECT_LE(text->text.size(),
                  static_cast<std::size_t>((c.x2 - c.x1 + 1) * (c.y2 - c.y1 - 1)));
      } else {
        EXPECT_GE(c.x1, 1);
        EXPECT_GE(c.y1, 1);
        EXPECT_LE(c.x2, width - 1);
        EXPECT_LE(c.y2, height - 1);
        if (c.kind == BUTTON) {
          EXPECT_EQ(c.y2, c.y1 + 2);
          EXPECT_LE(text->text.size(), static_cast<std::size_t>(c.x2 - c.x1 - 1));
        }
      }
    }
  }
}

// Within a dialog no two buttons share a hot letter: the engine would pick the last one met.
TEST_F(ProgramResource, HotLettersAreDistinctWithinADialog) {
  for (const DialogTemplate& t : resource().templates()) {
    Dialog dialog;
    buildDialog(resource(), t.id, dialog);
    std::set<char> seen;
    for (const Control& c : dialog.controls) {
      if (c.kind != BUTTON || c.hotLetter() == 0) continue;
      const char key = cp437Upper(c.hotLetter());
      EXPECT_TRUE(seen.insert(key).second) << "dialog " << t.id << ", letter " << key;
    }
  }
}

// The file selectors start on " Ok"; the deletion questions on " Non".
TEST_F(ProgramResource, InitialFocusFallsOnTheSafeButton) {
  struct Case {
    int dialog;
    int control;
  };
  // The engine focuses the first enabled control in list order, i.e. the last enabled one of
  // the template. The selectors disable their edit field 12 first.
  for (const Case& c : {Case{1001, 1}, Case{1036, 1}, Case{1051, 1}, Case{1081, 1}, Case{1011, 1},
                        Case{1064, 1}, Case{1030, 2}, Case{1079, 1}, Case{1080, 5},
                        Case{1082, 7}, Case{1041, 1}}) {
    Dialog dialog;
    buildDialog(resource(), c.dialog, dialog);
    const Control* first = nullptr;
    for (const Control& control : dialog.controls) {
      if (control.enabled && !(control.kind == EDIT && control.id == 12)) {
        first = &control;
        break;
      }
    }
    ASSERT_NE(first, nullptr) << c.dialog;
    EXPECT_EQ(first->id, c.control) << "dialog " << c.dialog;
  }
}

}  // namespace
}  // namespace tv
