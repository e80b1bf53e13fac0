// The dialog resource reader on arbitrary bytes: a block is either refused or every template
// of it builds, every control's text, hot letter and help reading inside the block.
#include <cstddef>
#include <cstdint>

#include "tui/dialog_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::DialogResource resource;
  if (tv::loadDialogResource(std::span<const std::uint8_t>(data, size), resource) != tv::OK) {
    return 0;
  }
  volatile std::size_t sink = 0;
  for (const tv::DialogTemplate& t : resource.templates()) {
    tv::Dialog dialog;
    tv::buildDialog(resource, t.id, dialog);
    sink = sink + dialog.title.size();
    for (const tv::Control& c : dialog.controls) {
      sink = sink + c.text.size() + static_cast<unsigned char>(c.hotLetter());
      if (c.help) {
        for (char ch : *c.help) sink = sink + static_cast<unsigned char>(ch);
      }
    }
  }
  for (const tv::ResourceString& s : resource.strings()) {
    std::uint8_t hot = 0;
    if (s.id != tv::NO_STRING && resource.findResourceString(s.id, hot) == nullptr) {
      __builtin_trap();  // every entry but the "none" id must be found
    }
  }
  return 0;
}
