#include "platform/command_line.h"

namespace tv {

CommandLine::CommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] != nullptr) parameters_.push_back(fromUtf8(argv[i]));
}

Cp437View CommandLine::parameter(std::size_t n) const {
  if (n == 0 || n > parameters_.size()) return {};
  return parameters_[n - 1];
}

std::optional<Cp437String> CommandLine::stockFileParameter() const {
  if (parameters_.empty() || parameters_[0].empty() || parameters_[0][0] == '/')
    return std::nullopt;
  return parameters_[0];
}

bool CommandLine::hasSwitch(char letter) const {
  char upper = cp437Upper(letter);
  for (const auto& p : parameters_)
    if (p.size() == 2 && p[0] == '/' && cp437Upper(p[1]) == upper) return true;
  return false;
}

}  // namespace tv
