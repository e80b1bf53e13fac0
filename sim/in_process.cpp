#include "sim/in_process.h"

#include <utility>

#include "sim/runner.h"

namespace tv::sim {

FarEndOptions farEndOptionsFor(int model, const BuiltInSettings& settings) {
  FarEndOptions options;
  options.personality = model == 1 ? Personality::MINITEL : model == 2 ? Personality::PHONE_LINE : Personality::HAYES;
  options.account.kiosk = asBytes(settings.service.kioskNumber);
  options.account.account = asBytes(settings.service.accountName);
  options.account.password = asBytes(settings.service.password.reveal());
  options.account.title = asBytes(settings.service.serviceName);
  options.extraCommand = asBytes(settings.hayesCommand);
  return options;
}

void registerVideotexSim(const BuiltInSettings& settings, std::function<int()> model) {
  registerInProcessLine([&settings, model = std::move(model)](const std::string& text) -> std::unique_ptr<HostLine> {
    auto options = [&settings, model, text] {
      FarEndOptions o = farEndOptionsFor(model ? model() : settings.modemModel, settings);
      applySimOptions(text, o, nullptr);
      return o;
    };
    FarEndOptions first = options();
    if (!applySimOptions(text, first, nullptr)) return nullptr;
    return makeInProcessSimLine(options, [](const FarEndOptions& o) { return defaultPageBook(o.account.title); });
  });
}

}  // namespace tv::sim
