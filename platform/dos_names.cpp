#include "platform/dos_names.h"

namespace tv {

bool hasExtension(Cp437View name) {
  std::size_t start = name.find_last_of("\\/:");
  Cp437View last = start == Cp437View::npos ? name : name.substr(start + 1);
  for (std::size_t i = 0; i + 1 < last.size(); ++i) {
    if (last[i] != '.') continue;
    if (last[i + 1] != '.') return true;
    ++i;  // a ".." step
  }
  return false;
}

Cp437String withDefaultExtension(Cp437View name, Cp437View extension) {
  Cp437String out(name);
  if (!hasExtension(name)) {
    out += '.';
    out += extension;
  }
  return out;
}

}  // namespace tv
