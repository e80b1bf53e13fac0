// Stands in for ZAREVA.PGM in the launcher's tests: writes the parameters it got on a new
// line and ends with exit code 3 (which the launcher must not care about).
#include <cstdio>

int main(int argc, char** argv) {
  std::printf("\nZAREVA %d:", argc - 1);
  for (int i = 1; i < argc; ++i) std::printf(" [%s]", argv[i]);
  std::printf("\n");
  return 3;
}
