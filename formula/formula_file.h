#pragma once
// The current formula, held for the whole run, and the formula file (.FRM for hit parades,
// .FRG for graphs) it is saved to: one 605-byte block, the same layout for both kinds.
#include <array>
#include <cstddef>
#include <cstdint>

#include "formula/formula.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/error_code.h"

namespace tv {

enum class FormulaKind : std::uint8_t { HIT_PARADE, GRAPH };

// "FRM" or "FRG": the file selector's and the save dialog's extension.
Cp437View formulaKindExtension(FormulaKind kind);

struct CurrentFormula {
  Cp437String text;  // up to 255 characters
  FormulaTitles titles;
  FormulaKind kind = FormulaKind::HIT_PARADE;
  Cp437String fileName;  // full path, empty when the text came from no file

  void clearTitles() { titles = FormulaTitles{}; }
};

inline constexpr std::uint16_t FORMULA_FILE_SIGNATURE = 0x5E68;
inline constexpr std::uint8_t FORMULA_FILE_VERSION = 2;
inline constexpr std::size_t FORMULA_FILE_SIZE = 605;
inline constexpr std::size_t FORMULA_FILE_TITLES = 25;
inline constexpr std::size_t FORMULA_FILE_TITLE_SLOT = 81;
inline constexpr std::size_t FORMULA_FILE_TEXT = 349;

using FormulaFileBytes = std::array<std::uint8_t, FORMULA_FILE_SIZE>;

// Bytes beyond a title's or the text's length are written as zeros; longer texts are cut.
FormulaFileBytes encodeFormulaFile(Cp437View text, const FormulaTitles& titles);
// ERR_UNREADABLE_FILE for another signature or version, or a length byte beyond its slot
// (80 for a title, 255 for the text); text and titles are then left as they were.
ErrorCode decodeFormulaFile(const FormulaFileBytes& bytes, Cp437String& text,
                            FormulaTitles& titles);

// Writes the current text and titles at the start of a new file at path.
ErrorCode writeFormulaFile(DosFileSystem& files, Cp437View path, const CurrentFormula& formula);
// Reads path into the current text and titles; on any error the current formula is unchanged.
ErrorCode loadFormulaFile(DosFileSystem& files, Cp437View path, CurrentFormula& formula);

}  // namespace tv
