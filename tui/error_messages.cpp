// The fixed French texts behind every ErrorCode and every DOS critical error code.
#include <string>

#include "tui/errors.h"

namespace tv {

using namespace tv::literals;

Cp437String errorMessage(ErrorCode code) {
  switch (code) {
    case OK:
    case ERR_ABANDONED: return {};
    case -1: return "Ce fichier n'est pas lisible par Tickervue";
    case -2: return "Le fichier est plein";
    case -3: return "Numéro de valeur incorrect"_cp;
    case -4: return "Nbre de date incorrect";
    case -5:
    case 102:
    case 103: return "Fichier non ouvert";
    case -6:
    case 100: return "Erreur sur le disque en lecture";
    case -7: return "Nom de fichier incorrect";
    case -8: return "Erreur de communication";
    case -10:
    case 8: return "Mémoire insuffisante"_cp;
    case -11: return "Date incorrecte";
    case -12: return "Graphique impossible sur cette machine";
    case -13: return "Trops d'erreurs : abandon de la mise a jour";
    case -14: return "Réception impossible avec cette commande minitel"_cp;
    case -15: return "Version de fichier incorrecte";
    case -16: return "Pas de cours dans la période"_cp;
    case -17: return "Cette action existe déja dans le portefeuille"_cp;
    case 2: return "Impossible de trouver le fichier";
    case 3:
    case 15: return "Chemin ou disque incorrect";
    case 4: return "Trops de fichiers ouverts";
    case 5:
    case 12: return "Accés refusé"_cp;
    case 101: return "Erreur d'écriture sur le disque."_cp;
    case 200: return "Erreur logicielle : Division par zéro"_cp;
    case 202: return "Erreur logicielle : Débordement de la pile"_cp;
    case 203: return "Erreur logicielle : Mémoire insuffisante"_cp;
    case 205:
    case 206: return "Erreur logicielle : Débordement en virgule flottante"_cp;
    case 255: return "Control-Break : Fin du programme";
    default: break;
  }
  return Cp437String("Erreur ") + asCp437(std::to_string(code));
}

Cp437String criticalErrorMessage(int code) {
  switch (code) {
    case 0: return "Protection en ecriture";
    case 1: return "Unité inconnue"_cp;
    case 2: return "Disque pas prét"_cp;
    case 3: return "Commande inconnue";
    case 4: return "Erreur sur le CRC";
    case 5: return "Structure de la requéte incorrect"_cp;
    case 6: return "Erreur d'accés"_cp;
    case 7: return "Type de média inconnu"_cp;
    case 8: return "Secteur non trouvé"_cp;
    case 10: return "Erreur d'écriture"_cp;
    case 11: return "Erreur de lecture";
    case 12: return "Défaillance générale"_cp;
    case 13: return "Table d'allocation erroné"_cp;
    default: break;
  }
  return Cp437String("Inconnue (") + asCp437(std::to_string(code)) + ")";
}

int criticalCodeOf(ErrorCode dosError) {
  // DOS numbers its extended errors 19 (write-protected) to 31 (general failure) in the order
  // of the critical error codes 0 to 12.
  if (dosError >= DOS_WRITE_PROTECTED && dosError <= DOS_GENERAL_FAILURE) {
    return dosError - DOS_WRITE_PROTECTED;
  }
  return 12;
}

}  // namespace tv
