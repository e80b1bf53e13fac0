// tickervue-util: the companion command-line tool, on the program's own modules.
#include <cstdio>
#include <string>

#include "util/commands.h"

namespace {

void usage() {
  std::fputs(
      "usage: tickervue-util info FICHIER\n"
      "       tickervue-util dump FICHIER [--stock NOM]\n"
      "       tickervue-util import FICHIER CSV [--max N] [--force]\n"
      "       tickervue-util demo REPERTOIRE [--force]\n"
      "       tickervue-util eval FICHIER TEXTE [--date JJ/MM/AA] [--stock NOM] [--portfolio PRF]\n"
      "                                          [--each-stock | --each-date]\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 1;
  }
  std::string command = argv[1];
  tv::util::Args args(argv + 2, argv + argc);
  if (command == "info") return tv::util::runInfo(args);
  if (command == "dump") return tv::util::runDump(args);
  if (command == "import") return tv::util::runImport(args);
  if (command == "demo") return tv::util::runDemo(args);
  if (command == "eval") return tv::util::runEval(args);
  usage();
  return 1;
}
