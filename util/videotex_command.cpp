// tickervue-util videotex STREAM: a captured videotex stream through the decoder of the
// recording's window, byte by byte, and the window's 25 rows of 40 columns printed in UTF-8
// (trailing blanks kept), so that pages captured from real services can be checked.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/cp437.h"
#include "reception/videotex_screen.h"
#include "util/commands.h"

namespace tv::util {

int runVideotex(const Args& args) {
  if (args.size() != 1) {
    std::fputs("usage: tickervue-util videotex FLUX\n", stderr);
    return 1;
  }
  std::string bytes;
  if (args[0] == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "videotex: %s : fichier introuvable ou illisible\n", args[0].c_str());
      return 1;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  VideotexScreen screen;
  for (char c : bytes) screen.showVideotexByte(static_cast<std::uint8_t>(c));
  std::string out;
  for (int row = 1; row <= VIDEOTEX_ROWS; ++row) {
    for (int column = 2; column <= VIDEOTEX_COLUMNS + 1; ++column) appendUtf8(out, cp437ToUnicode(screen.cell(column, row)));
    out.push_back('\n');
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace tv::util
