#pragma once
// The program's command line as DOS gave it: the parameters after the program name, in code
// page 437. Parameter 1 names the stock file unless it is a switch; switches ("/M", "/D",
// "/H") count in any position and either case.
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace tv {

class CommandLine {
 public:
  CommandLine() = default;
  // argv[0] is the program itself; the others are converted from UTF-8.
  CommandLine(int argc, const char* const* argv);
  explicit CommandLine(std::vector<Cp437String> parameters) : parameters_(std::move(parameters)) {}

  std::size_t count() const { return parameters_.size(); }
  // Parameter n (1-based); empty beyond the last, as DOS answers.
  Cp437View parameter(std::size_t n) const;
  const std::vector<Cp437String>& parameters() const { return parameters_; }

  // Parameter 1 unless there is none or it begins with "/".
  std::optional<Cp437String> stockFileParameter() const;
  // A parameter equal to "/" + letter, in upper or lower case.
  bool hasSwitch(char letter) const;
  bool monochrome() const { return hasSwitch('M'); }
  bool noDriveProbing() const { return hasSwitch('D'); }
  bool printScreenLeftToSystem() const { return hasSwitch('H'); }

 private:
  std::vector<Cp437String> parameters_;
};

}  // namespace tv
