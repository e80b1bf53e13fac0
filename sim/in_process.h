#pragma once
// videotex-sim inside the program: `[serial] COMn = sim` (or `sim:OPTIONS`) gets a line whose
// far end runs on a thread of its own. The far end plays the equipment the user chose (a
// Minitel for model 1, the phone line behind the card for model 2, a Hayes modem otherwise)
// and the service knows the account of the settings; OPTIONS may name a personality and a
// fault (`sim:hayes,fault=no-carrier`).
#include <functional>

#include "platform/settings.h"
#include "sim/far_end.h"

namespace tv::sim {

// The far end's options for an equipment model and the settings' service account.
FarEndOptions farEndOptionsFor(int model, const BuiltInSettings& settings);

// Registers the factory with the host lines. model says the equipment chosen at the time
// the line is made; settings must outlive the registration.
void registerVideotexSim(const BuiltInSettings& settings, std::function<int()> model);

}  // namespace tv::sim
