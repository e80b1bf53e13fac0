#include "sim/in_process.h"

#include <filesystem>
#include <utility>

#include "sim/quote_pages.h"
#include "sim/runner.h"

namespace tv::sim {

namespace {
const char* const DEMO_STOCK_FILE = "DEMO.BRS";
}  // namespace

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
      // Without quotes of its own the service goes on from the demo's stock file, when the
      // program runs beside one: each reception brings the two trading days after its last.
      std::error_code ec;
      if (o.quotes.empty() && o.continued.empty() && std::filesystem::is_regular_file(DEMO_STOCK_FILE, ec))
        o.continued = DEMO_STOCK_FILE;
      return o;
    };
    FarEndOptions first = options();
    if (!applySimOptions(text, first, nullptr)) return nullptr;
    return makeInProcessSimLine(options, [](const FarEndOptions& o) {
      PageBook book;
      serviceBook(o, book, nullptr);
      return book;
    });
  });
}

}  // namespace tv::sim
