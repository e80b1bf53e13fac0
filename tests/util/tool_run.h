#pragma once
// tickervue-util run as the real program from a test directory, with no settings file of the
// user's: C: is that directory unless its TICKERVUE.INI says otherwise.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace tv::test {

struct Outcome {
  int status = -1;
  std::string out, err;
};

inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `commandLine` is the program and its arguments, already shell-quoted; what it writes lands
// in out.txt and err.txt of the directory.
inline Outcome runIn(const std::string& directory, const std::string& commandLine) {
  std::string command = "cd '" + directory + "' && env -u TICKERVUE_INI XDG_CONFIG_HOME='" + directory +
                        "/.config' " + commandLine + " > out.txt 2> err.txt";
  Outcome r;
  int status = std::system(command.c_str());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readWhole(directory + "/out.txt");
  r.err = readWhole(directory + "/err.txt");
  return r;
}

}  // namespace tv::test
