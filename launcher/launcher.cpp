/*
 * Shows the title screen for a fixed time, then looks for the application, runs it, and prints a
 * message when it could not be started. The title is composed once from code page 437 pieces and
 * kept; launch writes it, waits, and hands the filtered parameters on.
 */
#include "launcher/launcher.h"

#include "platform/program.h"

namespace tv::launcher {
namespace {

using namespace tv::literals;

// The front of an exchange building, 63 columns: pediment with the publishers' names,
// five columns, the base with the version and the mark, steps.
Cp437String repeat(const char* utf8, int count) {
  const Cp437String one = fromUtf8(utf8);
  Cp437String out;
  for (int i = 0; i < count; ++i) out += one;
  return out;
}

// Expects a column of five characters: 1 + 6 + 5 * 5 + 4 * 6 + 6 + 1 = 63, the width of the
// picture.
Cp437String columnsRow(const char* column, const char* between) {
  Cp437String row = "│"_cp + Cp437String(6, ' ');
  for (int i = 0; i < 5; ++i) {
    row += fromUtf8(column);
    row += i < 4 ? repeat(between, 6) : Cp437String(6, ' ');
  }
  return row + "│"_cp;
}

std::array<Cp437String, TITLE_LINES> buildTitleScreen() {
  // Also 63 wide: four edges and fields of 19, 21 and 19, which the version line between the two
  // copies has to match.
  const Cp437String baseSides = "▌"_cp + Cp437String(19, ' ') + "▐"_cp + Cp437String(21, ' ') + "▌"_cp +
                                Cp437String(19, ' ') + "▐"_cp;
  const std::array<Cp437String, TITLE_LINES> picture = {
      Cp437String(6, ' ') + repeat("▄", 51) + Cp437String(6, ' '),
      "▌          ORVANTIQUE                  MAREX JOURNALS         ▐"_cp,
      repeat("█", 63),
      " "_cp + repeat("▀", 61) + " "_cp,
      columnsRow("▄███▄", " "),
      columnsRow(" ███ ", " "),
      columnsRow(" ███ ", " "),
      columnsRow(" ███ ", "▒"),
      columnsRow(" ███ ", "▒"),
      columnsRow(" ███ ", "▒"),
      columnsRow(" ███ ", "▒"),
      columnsRow(" ███ ", "▒"),
      columnsRow(" ███ ", "▒"),
      columnsRow("▀███▀", " "),
      repeat("─", 63),
      repeat("▄", 63),
      repeat("█", 63),
      baseSides,
      "▌    Version 3.0    ▐  T I C K E R V U E  ▌   Marque déposée  ▐"_cp,
      baseSides,
      repeat("▀", 63),
      repeat("░", 63),
      repeat("▒", 63),
      repeat("▓", 63),
      repeat("█", 63),
  };
  std::array<Cp437String, TITLE_LINES> lines;
  // The margins make 9 + 63 + 5 = 77 characters, short of an 80-column line, so the text does not
  // wrap by itself.
  for (int i = 0; i < TITLE_LINES; ++i)
    lines[static_cast<std::size_t>(i)] =
        Cp437String(9, ' ') + picture[static_cast<std::size_t>(i)] + Cp437String(5, ' ');
  return lines;
}

}  // namespace

// Built on the first call; the reference stays valid until the program ends.
const std::array<Cp437String, TITLE_LINES>& titleScreen() {
  static const std::array<Cp437String, TITLE_LINES> lines = buildTitleScreen();
  return lines;
}

// Looks at the first three parameters and drops empty ones, so later ones move up: "a", "", "c",
// "d" gives "a", "c".
std::vector<std::string> applicationParameters(const std::vector<std::string>& launcherParameters) {
  std::vector<std::string> parameters;
  for (std::size_t i = 0; i < launcherParameters.size() && i < 3; ++i)
    if (!launcherParameters[i].empty()) parameters.push_back(launcherParameters[i]);
  return parameters;
}

Cp437String startFailureMessage(ErrorCode error) {
  switch (error) {
    case DOS_FILE_NOT_FOUND: return Cp437String("Impossible de trouver le fichier ") + APPLICATION;
    case DOS_TOO_MANY_FILES: return "Trops de fichier ouverts.";
    case DOS_NOT_ENOUGH_MEMORY: return "Place mémoire insuffisante."_cp;
    // An error without its own text is shown by number, such as "Erreur 5".
    default: return asCp437("Erreur " + std::to_string(error));
  }
}

int launch(LaunchContext& context, const std::vector<std::string>& launcherParameters) {
  const auto& lines = titleScreen();
  context.out.clearScreen();
  for (int i = 0; i < TITLE_LINES; ++i) {
    context.out.write(lines[static_cast<std::size_t>(i)]);
    // No line break after the last line: the screen must not scroll.
    if (i + 1 < TITLE_LINES) context.out.lineBreak();
  }
  context.clock.sleepMs(TITLE_MS);

  // Stands unless a program is found and run, so a failed search is reported as a missing file
  // without a branch of its own.
  ErrorCode error = DOS_FILE_NOT_FOUND;
  int exitCode = 0;
  if (auto path = findProgram(APPLICATION, context.searchDirectories)) {
    // The hook is optional and is called only once the program has been found.
    if (context.beforeRun) context.beforeRun();
    error = context.run(*path, applicationParameters(launcherParameters), exitCode);
  }
  // The application's own exit code is not looked at.
  context.out.lineBreak();
  if (error != OK) {
    context.out.write(startFailureMessage(error));
    context.out.lineBreak();
  }
  return 0;
}

}  // namespace tv::launcher
