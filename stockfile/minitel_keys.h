#pragma once
// The Minitel's function keys as a minitel command stores them: SEP and a letter.

#include <cstdint>

#include "platform/cp437.h"

namespace tv {

// "Envoi", "Suite", "Connexion/Fin"…, as the key list and the viewer name the key after SEP;
// "??" for a letter no key sends.
Cp437String minitelFunctionKeyName(std::uint8_t letter);

}  // namespace tv
