#include <cstdio>

#include "util/commands.h"

namespace tv::util {

int runEval(const Args&) {
  std::fputs("eval: pas encore disponible\n", stderr);
  return 1;
}

}  // namespace tv::util
