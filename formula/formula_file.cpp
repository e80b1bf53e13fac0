#include "formula/formula_file.h"

#include <algorithm>
#include <cstring>

#include "messages/error_codes.h"

namespace tv {

namespace {

constexpr char DESCRIPTION[] = "Formule tickervue.";

void putString(FormulaFileBytes& bytes, std::size_t offset, Cp437View text, std::size_t room) {
  std::size_t length = std::min(text.size(), room);
  bytes[offset] = static_cast<std::uint8_t>(length);
  std::memcpy(bytes.data() + offset + 1, text.data(), length);
}

bool getString(const FormulaFileBytes& bytes, std::size_t offset, std::size_t room,
               Cp437String& text) {
  std::size_t length = bytes[offset];
  if (length > room) return false;
  text.assign(reinterpret_cast<const char*>(bytes.data() + offset + 1), length);
  return true;
}

}  // namespace

Cp437View formulaKindExtension(FormulaKind kind) {
  return kind == FormulaKind::GRAPH ? Cp437View("FRG") : Cp437View("FRM");
}

FormulaFileBytes encodeFormulaFile(Cp437View text, const FormulaTitles& titles) {
  FormulaFileBytes bytes{};
  bytes[0] = FORMULA_FILE_SIGNATURE & 0xFF;
  bytes[1] = FORMULA_FILE_SIGNATURE >> 8;
  bytes[2] = 8;
  bytes[3] = 8;
  std::memcpy(bytes.data() + 4, DESCRIPTION, sizeof DESCRIPTION - 1);
  bytes[22] = 0;
  bytes[23] = 0x1A;
  bytes[24] = FORMULA_FILE_VERSION;
  for (std::size_t k = 0; k < titles.size(); ++k)
    putString(bytes, FORMULA_FILE_TITLES + k * FORMULA_FILE_TITLE_SLOT, titles[k],
              MAX_TITLE_LENGTH);
  putString(bytes, FORMULA_FILE_TEXT, text, MAX_FORMULA_TEXT);
  return bytes;
}

ErrorCode decodeFormulaFile(const FormulaFileBytes& bytes, Cp437String& text,
                            FormulaTitles& titles) {
  std::uint16_t signature = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  if (signature != FORMULA_FILE_SIGNATURE || bytes[24] != FORMULA_FILE_VERSION)
    return ERR_UNREADABLE_FILE;
  // A length byte is outside data like any other: one beyond its slot would read the next
  // slot (or past the block), so such a file is refused as not ours.
  FormulaTitles newTitles;
  Cp437String newText;
  for (std::size_t k = 0; k < newTitles.size(); ++k)
    if (!getString(bytes, FORMULA_FILE_TITLES + k * FORMULA_FILE_TITLE_SLOT, MAX_TITLE_LENGTH,
                   newTitles[k]))
      return ERR_UNREADABLE_FILE;
  if (!getString(bytes, FORMULA_FILE_TEXT, MAX_FORMULA_TEXT, newText)) return ERR_UNREADABLE_FILE;
  text = std::move(newText);
  titles = std::move(newTitles);
  return OK;
}

ErrorCode writeFormulaFile(DosFileSystem& files, Cp437View path, const CurrentFormula& formula) {
  FormulaFileBytes bytes = encodeFormulaFile(formula.text, formula.titles);
  DosHandle handle = 0;
  if (ErrorCode error = files.create(path, handle); error != OK) return error;
  std::size_t done = 0;
  ErrorCode error = files.write(handle, bytes.data(), bytes.size(), done);
  if (error == OK && done < bytes.size()) error = DOS_DISK_FULL;
  ErrorCode closed = files.close(handle);
  return error != OK ? error : closed;
}

ErrorCode loadFormulaFile(DosFileSystem& files, Cp437View path, CurrentFormula& formula) {
  DosHandle handle = 0;
  if (ErrorCode error = files.open(path, OpenMode::READ, handle); error != OK) return error;
  FormulaFileBytes bytes{};
  std::size_t done = 0;
  ErrorCode error = files.read(handle, bytes.data(), bytes.size(), done);
  if (error == OK && done < bytes.size()) error = DOS_READ_PAST_END;
  if (error == OK) error = decodeFormulaFile(bytes, formula.text, formula.titles);
  files.close(handle);
  return error;
}

}  // namespace tv
