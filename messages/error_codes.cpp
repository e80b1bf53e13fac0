// The fixed French texts of the four tables. The spellings are the program's own, accents
// and slips included ("Trops", "déja", "prét"): users and scripts know them as they are.
#include "messages/error_codes.h"

#include <string>

namespace tv {

using namespace tv::literals;

Cp437String errorMessage(ErrorCode code) {
  switch (code) {
    case OK:
    case ERR_ABANDONED: return {};
    case ERR_UNREADABLE_FILE: return "Ce fichier n'est pas lisible par Tickervue";
    case ERR_FILE_FULL: return "Le fichier est plein";
    case ERR_BAD_STOCK: return "Numéro de valeur incorrect"_cp;
    case ERR_BAD_DATE_COUNT: return "Nbre de date incorrect";
    case ERR_FILE_NOT_OPEN:
    case RT_FILE_NOT_ASSIGNED:
    case RT_FILE_NOT_OPEN: return "Fichier non ouvert";
    case ERR_DISK_READ:
    case DOS_READ_PAST_END: return "Erreur sur le disque en lecture";
    case ERR_BAD_FILE_NAME: return "Nom de fichier incorrect";
    case ERR_COMMUNICATION: return "Erreur de communication";
    case ERR_NO_MEMORY:
    case DOS_NOT_ENOUGH_MEMORY: return "Mémoire insuffisante"_cp;
    case ERR_BAD_DATE: return "Date incorrecte";
    case ERR_NO_GRAPHICS: return "Graphique impossible sur cette machine";
    case ERR_TOO_MANY_ERRORS: return "Trops d'erreurs : abandon de la mise a jour";
    case ERR_RECEPTION_IMPOSSIBLE: return "Réception impossible avec cette commande minitel"_cp;
    case ERR_BAD_VERSION: return "Version de fichier incorrecte";
    case ERR_NO_QUOTES_IN_PERIOD: return "Pas de cours dans la période"_cp;
    case ERR_STOCK_ALREADY_HELD: return "Cette action existe déja dans le portefeuille"_cp;
    case DOS_FILE_NOT_FOUND: return "Impossible de trouver le fichier";
    case DOS_PATH_NOT_FOUND:
    case DOS_INVALID_DRIVE: return "Chemin ou disque incorrect";
    case DOS_TOO_MANY_FILES: return "Trops de fichiers ouverts";
    case DOS_ACCESS_DENIED:
    case DOS_INVALID_ACCESS: return "Accés refusé"_cp;
    case DOS_DISK_FULL: return "Erreur d'écriture sur le disque."_cp;
    case RT_DIVISION_BY_ZERO: return "Erreur logicielle : Division par zéro"_cp;
    case RT_STACK_OVERFLOW: return "Erreur logicielle : Débordement de la pile"_cp;
    case RT_HEAP_OVERFLOW: return "Erreur logicielle : Mémoire insuffisante"_cp;
    case RT_FLOAT_OVERFLOW:
    case RT_FLOAT_UNDERFLOW: return "Erreur logicielle : Débordement en virgule flottante"_cp;
    case EXIT_CTRL_BREAK: return "Control-Break : Fin du programme";
    default: break;
  }
  return Cp437String("Erreur ") + asCp437(std::to_string(code));
}

Cp437String criticalErrorMessage(int code) {
  switch (code) {
    case CRITICAL_WRITE_PROTECTED: return "Protection en ecriture";
    case CRITICAL_UNKNOWN_UNIT: return "Unité inconnue"_cp;
    case CRITICAL_NOT_READY: return "Disque pas prét"_cp;
    case CRITICAL_UNKNOWN_COMMAND: return "Commande inconnue";
    case CRITICAL_CRC: return "Erreur sur le CRC";
    case CRITICAL_BAD_REQUEST: return "Structure de la requéte incorrect"_cp;
    case CRITICAL_SEEK: return "Erreur d'accés"_cp;
    case CRITICAL_UNKNOWN_MEDIA: return "Type de média inconnu"_cp;
    case CRITICAL_SECTOR_NOT_FOUND: return "Secteur non trouvé"_cp;
    case CRITICAL_WRITE_FAULT: return "Erreur d'écriture"_cp;
    case CRITICAL_READ_FAULT: return "Erreur de lecture";
    case CRITICAL_GENERAL_FAILURE: return "Défaillance générale"_cp;
    case CRITICAL_BAD_ALLOCATION_TABLE: return "Table d'allocation erroné"_cp;
    default: break;
  }
  return Cp437String("Inconnue (") + asCp437(std::to_string(code)) + ")";
}

int criticalCodeOf(ErrorCode dosError) {
  // DOS numbers its extended errors 19 (write-protected) to 31 (general failure) in the order
  // of the critical error codes 0 to 12.
  if (isCriticalError(dosError)) return dosError - DOS_WRITE_PROTECTED;
  return CRITICAL_GENERAL_FAILURE;
}

Cp437String parseErrorMessage(ErrorCode code) {
  switch (code) {
    case PARSE_SYNTAX: return "Erreur de syntaxe";
    case PARSE_EXPRESSION_EXPECTED: return "Expression attendue";
    case PARSE_PARENTHESIS_EXPECTED: return "Parenthése attendue"_cp;
    case PARSE_UNKNOWN_FUNCTION: return "Fonction inconnue";
    case PARSE_OPENING_PARENTHESIS: return "Parenthése ouvrante attendue"_cp;
    case PARSE_DATE_EXPECTED: return "Date attendue";
    case PARSE_FUNCTION_EXPECTED: return "Fonction attendue";
    case PARSE_NO_MEMORY: return "Manque de mémoire"_cp;
    case PARSE_TYPE: return "Erreur de type";
    case PARSE_BAD_STOCK_NAME: return "Nom d'action invalide";
    // The evaluator's words for the same trouble, the parse table having none.
    case PARSE_TOO_COMPLEX: return "Expression trop complexe";
    default: return {};
  }
}

Cp437String evaluationErrorMessage(ErrorCode code) {
  switch (code) {
    case EVAL_READ_ERROR: return "Erreur de lecture sur le fichier";
    case EVAL_UNKNOWN_STOCK: return "Nom d'Action inconnue";
    case EVAL_BAD_DAY_COUNT: return "Nombre de bourse incorrect";
    case EVAL_NO_MEMORY: return "Pas assez de mémoire"_cp;
    case EVAL_DIVISION_BY_ZERO: return "Division par zéro."_cp;
    case EVAL_BAD_DATE: return "Date invalide";
    case EVAL_BAD_LOG: return "Paramétre du LOG invalide"_cp;
    case EVAL_TYPE: return "type de donnée invalide"_cp;
    case EVAL_TOO_COMPLEX: return "Expression trop complexe";
    case EVAL_STACK: return "Erreur sur la pile";
    case EVAL_ARGUMENT_COUNT: return "Nombre de paramétres incorrect"_cp;
    default: return {};
  }
}

Cp437String formulaErrorText(ErrorCode parseCode, ErrorCode evaluationCode) {
  Cp437String text =
      parseCode != OK ? parseErrorMessage(parseCode) : evaluationErrorMessage(evaluationCode);
  // The formula error box holds 30 characters.
  return text.substr(0, 30);
}

}  // namespace tv
