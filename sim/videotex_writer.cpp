#include "sim/videotex_writer.h"

#include <algorithm>

namespace tv::sim {

namespace {

constexpr std::uint8_t SS2 = 0x19;
constexpr std::uint8_t GRAVE = 0x41, ACUTE = 0x42, CIRCUMFLEX = 0x43, DIAERESIS = 0x48,
                       CEDILLA = 0x4B;

struct Accented {
  char32_t code;
  std::uint8_t accent;
  char letter;
};

constexpr Accented ACCENTED[] = {
    {U'à', GRAVE, 'a'},      {U'è', GRAVE, 'e'},      {U'ù', GRAVE, 'u'},      {U'é', ACUTE, 'e'},
    {U'É', ACUTE, 'E'},      {U'â', CIRCUMFLEX, 'a'}, {U'ê', CIRCUMFLEX, 'e'}, {U'î', CIRCUMFLEX, 'i'},
    {U'ô', CIRCUMFLEX, 'o'}, {U'û', CIRCUMFLEX, 'u'}, {U'ë', DIAERESIS, 'e'},  {U'ï', DIAERESIS, 'i'},
    {U'ü', DIAERESIS, 'u'},  {U'ç', CEDILLA, 'c'},    {U'Ç', CEDILLA, 'C'},
};

struct Sign {
  char32_t code;
  std::uint8_t byte;
};

constexpr Sign SIGNS[] = {{U'£', 0x23}, {U'°', 0x30}, {U'±', 0x31}, {U'÷', 0x38},
                          {U'¼', 0x3C}, {U'½', 0x3D}, {U'←', 0x2C}, {U'↑', 0x2D},
                          {U'→', 0x2E}, {U'↓', 0x2F}};

char32_t nextCode(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  char32_t code = b & (0x3F >> extra);
  for (int k = 0; k < extra && i < s.size(); ++k) code = (code << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return code;
}

}  // namespace

VideotexWriter& VideotexWriter::clearPage() {
  put(0x0C);
  return *this;
}

VideotexWriter& VideotexWriter::at(int row, int column) {
  put(0x1F);
  put(static_cast<std::uint8_t>(0x40 + row));
  put(static_cast<std::uint8_t>(0x40 + column));
  return *this;
}

VideotexWriter& VideotexWriter::home() {
  put(0x1E);
  return *this;
}

VideotexWriter& VideotexWriter::text(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t code = nextCode(utf8, i);
    if (code >= 0x20 && code < 0x7F) {
      put(static_cast<std::uint8_t>(code));
      continue;
    }
    auto accented = std::find_if(std::begin(ACCENTED), std::end(ACCENTED),
                                 [&](const Accented& a) { return a.code == code; });
    if (accented != std::end(ACCENTED)) {
      put(SS2);
      put(accented->accent);
      put(static_cast<std::uint8_t>(accented->letter));
      continue;
    }
    auto sign = std::find_if(std::begin(SIGNS), std::end(SIGNS), [&](const Sign& s) { return s.code == code; });
    if (sign != std::end(SIGNS)) {
      put(SS2);
      put(sign->byte);
      continue;
    }
    put(' ');
  }
  return *this;
}

VideotexWriter& VideotexWriter::repeat(char c, int count) {
  if (count <= 0) return *this;
  put(static_cast<std::uint8_t>(c));
  for (int left = count - 1; left > 0;) {
    int n = std::min(left, 63);
    put(0x12);
    put(static_cast<std::uint8_t>(0x40 + n));
    left -= n;
  }
  return *this;
}

VideotexWriter& VideotexWriter::mosaic() {
  put(0x0E);
  return *this;
}

VideotexWriter& VideotexWriter::textMode() {
  put(0x0F);
  return *this;
}

VideotexWriter& VideotexWriter::doubleWidth() {
  put(0x1B);
  put(0x4E);
  return *this;
}

VideotexWriter& VideotexWriter::normalSize() {
  put(0x1B);
  put(0x4C);
  return *this;
}

VideotexWriter& VideotexWriter::foreground(int colour) {
  put(0x1B);
  put(static_cast<std::uint8_t>(0x40 + (colour & 7)));
  return *this;
}

VideotexWriter& VideotexWriter::background(int colour) {
  put(0x1B);
  put(static_cast<std::uint8_t>(0x50 + (colour & 7)));
  return *this;
}

VideotexWriter& VideotexWriter::clearToEndOfRow() {
  put(0x18);
  return *this;
}

VideotexWriter& VideotexWriter::cursorOn() {
  put(0x11);
  return *this;
}

VideotexWriter& VideotexWriter::cursorOff() {
  put(0x14);
  return *this;
}

VideotexWriter& VideotexWriter::raw(std::string_view bytes) {
  bytes_.append(bytes);
  return *this;
}

}  // namespace tv::sim
