#include "stockfile/minitel_keys.h"

namespace tv {

using namespace tv::literals;

Cp437String minitelFunctionKeyName(std::uint8_t letter) {
  switch (letter) {
    case 'A': return "Envoi"_cp;
    case 'B': return "Retour"_cp;
    case 'C': return "Répétition"_cp;
    case 'D': return "Guide"_cp;
    case 'E': return "Annulation"_cp;
    case 'F': return "Sommaire"_cp;
    case 'G': return "Correction"_cp;
    case 'H': return "Suite"_cp;
    case 'I':
    case 'Y':
    case '^': return "Connexion/Fin"_cp;
    default: return "??"_cp;
  }
}

}  // namespace tv
