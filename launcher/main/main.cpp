// tickervue: the launcher program.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/launcher.h"
#include "platform/clock.h"
#include "platform/program.h"
#include "platform/terminal_output.h"
#include "tv_version.h"

namespace {

const char* const HELP =
    "Usage : tickervue [FICHIER] [/M] [/D] [/H]\n"
    "        tickervue --help | --version\n"
    "Affiche l'écran de titre de TICKERVUE, puis lance ZAREVA.PGM avec ses trois premiers\n"
    "paramètres, tels quels. ZAREVA.PGM est cherché dans le répertoire courant, puis à\n"
    "côté de tickervue.\n"
    "\n"
    "  FICHIER  fichier d'actions ouvert au départ (.BRS ajouté quand il n'a pas\n"
    "           d'extension)\n"
    "  /M       écran monochrome\n"
    "  /D       lecteurs listés sans être essayés\n"
    "  /H       touche Impr. écran laissée au système\n"
    "\n"
    "Voir ZAREVA.PGM(1) et tickervue-util(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // Only these exact words; anything else is passed on to the application untouched.
  if (argc >= 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(HELP, stdout);
    return 0;
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--version") {
    std::puts("tickervue (TICKERVUE pour Linux) " TICKERVUE_VERSION);
    return 0;
  }
  tv::TerminalTextOutput out;
  tv::RealClock clock;
  std::string here;
  if (char* cwd = getcwd(nullptr, 0)) {
    here = cwd;
    free(cwd);
  }
  tv::launcher::LaunchContext context{out, clock, tv::runProgram, {here, tv::executableDirectory()}, {}};
  std::vector<std::string> parameters(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tv::launcher::launch(context, parameters);
}
