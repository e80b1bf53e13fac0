// Every code of the four tables: its one name stands for its number, and its text is the
// program's own, byte for byte once in code page 437.
#include <gtest/gtest.h>

#include <string>

#include "messages/error_codes.h"

namespace tv::test {
namespace {

using namespace tv::literals;

struct Row {
  ErrorCode named;  // the constant the code is known by
  ErrorCode number;
  const char* text;  // UTF-8
};

TEST(ErrorTable, EveryCodeShowsItsText) {
  const Row rows[] = {
      {OK, 0, ""},
      {ERR_ABANDONED, -200, ""},
      {ERR_UNREADABLE_FILE, -1, "Ce fichier n'est pas lisible par Tickervue"},
      {ERR_FILE_FULL, -2, "Le fichier est plein"},
      {ERR_BAD_STOCK, -3, "Numéro de valeur incorrect"},
      {ERR_BAD_DATE_COUNT, -4, "Nbre de date incorrect"},
      {ERR_FILE_NOT_OPEN, -5, "Fichier non ouvert"},
      {RT_FILE_NOT_ASSIGNED, 102, "Fichier non ouvert"},
      {RT_FILE_NOT_OPEN, 103, "Fichier non ouvert"},
      {ERR_DISK_READ, -6, "Erreur sur le disque en lecture"},
      {DOS_READ_PAST_END, 100, "Erreur sur le disque en lecture"},
      {ERR_BAD_FILE_NAME, -7, "Nom de fichier incorrect"},
      {ERR_COMMUNICATION, -8, "Erreur de communication"},
      {ERR_NO_MEMORY, -10, "Mémoire insuffisante"},
      {DOS_NOT_ENOUGH_MEMORY, 8, "Mémoire insuffisante"},
      {ERR_BAD_DATE, -11, "Date incorrecte"},
      {ERR_NO_GRAPHICS, -12, "Graphique impossible sur cette machine"},
      {ERR_TOO_MANY_ERRORS, -13, "Trops d'erreurs : abandon de la mise a jour"},
      {ERR_RECEPTION_IMPOSSIBLE, -14, "Réception impossible avec cette commande minitel"},
      {ERR_BAD_VERSION, -15, "Version de fichier incorrecte"},
      {ERR_NO_QUOTES_IN_PERIOD, -16, "Pas de cours dans la période"},
      {ERR_STOCK_ALREADY_HELD, -17, "Cette action existe déja dans le portefeuille"},
      {DOS_FILE_NOT_FOUND, 2, "Impossible de trouver le fichier"},
      {DOS_PATH_NOT_FOUND, 3, "Chemin ou disque incorrect"},
      {DOS_INVALID_DRIVE, 15, "Chemin ou disque incorrect"},
      {DOS_TOO_MANY_FILES, 4, "Trops de fichiers ouverts"},
      {DOS_ACCESS_DENIED, 5, "Accés refusé"},
      {DOS_INVALID_ACCESS, 12, "Accés refusé"},
      {DOS_DISK_FULL, 101, "Erreur d'écriture sur le disque."},
      {RT_DIVISION_BY_ZERO, 200, "Erreur logicielle : Division par zéro"},
      {RT_STACK_OVERFLOW, 202, "Erreur logicielle : Débordement de la pile"},
      {RT_HEAP_OVERFLOW, 203, "Erreur logicielle : Mémoire insuffisante"},
      {RT_FLOAT_OVERFLOW, 205, "Erreur logicielle : Débordement en virgule flottante"},
      {RT_FLOAT_UNDERFLOW, 206, "Erreur logicielle : Débordement en virgule flottante"},
      {EXIT_CTRL_BREAK, 255, "Control-Break : Fin du programme"},
      // Without a text of their own: "Erreur " and the number, its sign included.
      {-9, -9, "Erreur -9"},
      {-18, -18, "Erreur -18"},
      {DOS_INVALID_FUNCTION, 1, "Erreur 1"},
      {DOS_WRITE_PROTECTED, 19, "Erreur 19"},
      {201, 201, "Erreur 201"},
      {-32768, -32768, "Erreur -32768"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.named, row.number) << row.text;
    EXPECT_EQ(errorMessage(row.number), fromUtf8(row.text)) << row.number;
  }
}

TEST(ErrorTable, TextsAreCodePage437) {
  // é is the one byte 0x82: the error box counts and centres bytes.
  EXPECT_EQ(errorMessage(ERR_BAD_STOCK), asCp437("Num\x82ro de valeur incorrect"));
  EXPECT_EQ(errorMessage(DOS_ACCESS_DENIED), asCp437("Acc\x82s refus\x82"));
  EXPECT_EQ(errorMessage(ERR_NO_QUOTES_IN_PERIOD).size(), 28u);
}

TEST(ErrorTable, CriticalErrorMessages) {
  struct Case {
    int named;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {CRITICAL_WRITE_PROTECTED, 0, "Protection en ecriture"},
      {CRITICAL_UNKNOWN_UNIT, 1, "Unité inconnue"},
      {CRITICAL_NOT_READY, 2, "Disque pas prét"},
      {CRITICAL_UNKNOWN_COMMAND, 3, "Commande inconnue"},
      {CRITICAL_CRC, 4, "Erreur sur le CRC"},
      {CRITICAL_BAD_REQUEST, 5, "Structure de la requéte incorrect"},
      {CRITICAL_SEEK, 6, "Erreur d'accés"},
      {CRITICAL_UNKNOWN_MEDIA, 7, "Type de média inconnu"},
      {CRITICAL_SECTOR_NOT_FOUND, 8, "Secteur non trouvé"},
      {CRITICAL_OUT_OF_PAPER, 9, "Inconnue (9)"},
      {CRITICAL_WRITE_FAULT, 10, "Erreur d'écriture"},
      {CRITICAL_READ_FAULT, 11, "Erreur de lecture"},
      {CRITICAL_GENERAL_FAILURE, 12, "Défaillance générale"},
      {CRITICAL_BAD_ALLOCATION_TABLE, 13, "Table d'allocation erroné"},
      {14, 14, "Inconnue (14)"},
      {40, 40, "Inconnue (40)"},
      {-1, -1, "Inconnue (-1)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.named, c.code) << c.text;
    EXPECT_EQ(criticalErrorMessage(c.code), fromUtf8(c.text)) << c.code;
  }
}

TEST(ErrorTable, CriticalCodesOfDosErrors) {
  struct Case {
    ErrorCode dosError;
    int critical;
  };
  const Case cases[] = {
      {DOS_WRITE_PROTECTED, CRITICAL_WRITE_PROTECTED},
      {DOS_UNKNOWN_UNIT, CRITICAL_UNKNOWN_UNIT},
      {DOS_DRIVE_NOT_READY, CRITICAL_NOT_READY},
      {DOS_UNKNOWN_MEDIA, CRITICAL_UNKNOWN_MEDIA},
      {DOS_WRITE_FAULT, CRITICAL_WRITE_FAULT},
      {DOS_READ_FAULT, CRITICAL_READ_FAULT},
      {DOS_GENERAL_FAILURE, CRITICAL_GENERAL_FAILURE},
      // Not a critical error at all: the closest the dialog can say.
      {DOS_ACCESS_DENIED, CRITICAL_GENERAL_FAILURE},
      {32, CRITICAL_GENERAL_FAILURE},
  };
  for (const Case& c : cases) EXPECT_EQ(criticalCodeOf(c.dosError), c.critical) << c.dosError;
}

TEST(FormulaMessages, ParseCodesShowTheirText) {
  const Row rows[] = {
      {PARSE_SYNTAX, -1, "Erreur de syntaxe"},
      {PARSE_EXPRESSION_EXPECTED, -2, "Expression attendue"},
      {PARSE_PARENTHESIS_EXPECTED, -3, "Parenthése attendue"},
      {PARSE_UNKNOWN_FUNCTION, -4, "Fonction inconnue"},
      {PARSE_OPENING_PARENTHESIS, -5, "Parenthése ouvrante attendue"},
      {PARSE_DATE_EXPECTED, -6, "Date attendue"},
      {PARSE_FUNCTION_EXPECTED, -7, "Fonction attendue"},
      {PARSE_NO_MEMORY, -8, "Manque de mémoire"},
      {PARSE_TYPE, -9, "Erreur de type"},
      {PARSE_BAD_STOCK_NAME, -10, "Nom d'action invalide"},
      {PARSE_TOO_COMPLEX, -11, "Expression trop complexe"},
      {OK, 0, ""},
      {-12, -12, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.named, row.number) << row.text;
    EXPECT_EQ(parseErrorMessage(row.number), fromUtf8(row.text)) << row.number;
  }
}

TEST(FormulaMessages, EvaluationCodesShowTheirText) {
  const Row rows[] = {
      {EVAL_READ_ERROR, -2, "Erreur de lecture sur le fichier"},
      {EVAL_UNKNOWN_STOCK, -3, "Nom d'Action inconnue"},
      {EVAL_BAD_DAY_COUNT, -4, "Nombre de bourse incorrect"},
      {EVAL_NO_MEMORY, -5, "Pas assez de mémoire"},
      {EVAL_DIVISION_BY_ZERO, -6, "Division par zéro."},
      {EVAL_BAD_DATE, -7, "Date invalide"},
      {EVAL_BAD_LOG, -8, "Paramétre du LOG invalide"},
      {EVAL_TYPE, -9, "type de donnée invalide"},
      {EVAL_TOO_COMPLEX, -10, "Expression trop complexe"},
      {EVAL_STACK, -11, "Erreur sur la pile"},
      {EVAL_ARGUMENT_COUNT, -12, "Nombre de paramétres incorrect"},
      {OK, 0, ""},
      {-1, -1, ""},
      {-13, -13, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.named, row.number) << row.text;
    EXPECT_EQ(evaluationErrorMessage(row.number), fromUtf8(row.text)) << row.number;
  }
}

TEST(FormulaMessages, TheBoxShowsThirtyCharactersOfOneTable) {
  struct Case {
    ErrorCode parse;
    ErrorCode evaluation;
    const char* text;
  };
  const Case cases[] = {
      // The parse error first, even with an evaluation error beside it.
      {PARSE_SYNTAX, EVAL_TYPE, "Erreur de syntaxe"},
      {PARSE_EXPRESSION_EXPECTED, OK, "Expression attendue"},
      {OK, EVAL_READ_ERROR, "Erreur de lecture sur le fichi"},
      {OK, EVAL_ARGUMENT_COUNT, "Nombre de paramétres incorrect"},  // exactly 30
      {OK, EVAL_TOO_COMPLEX, "Expression trop complexe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formulaErrorText(c.parse, c.evaluation), fromUtf8(c.text)) << c.parse << c.evaluation;
}

}  // namespace
}  // namespace tv::test
