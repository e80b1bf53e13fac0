#include <cstdio>

#include "util/commands.h"

namespace tv::util {

namespace {
int notYet() {
  std::fputs("pas encore disponible\n", stderr);
  return 1;
}
}  // namespace

int runInfo(const Args&) { return notYet(); }
int runDump(const Args&) { return notYet(); }
int runImport(const Args&) { return notYet(); }
int runDemo(const Args&) { return notYet(); }

}  // namespace tv::util
