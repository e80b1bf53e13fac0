// The two message tables of the formula language, as the error box shows them.
#include "formula/formula.h"

namespace tv {

using namespace tv::literals;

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
  return text.substr(0, 30);
}

}  // namespace tv
