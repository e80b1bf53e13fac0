// tv-rescomp: compiles the dialog templates into the binary block, at build time.
//   tv-rescomp -o dialogs.bin [--cpp bytes.cpp] source.dlg...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/rescomp.h"

namespace {

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string binaryPath;
  std::string cppPath;
  std::vector<tv::rescomp::SourceFile> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "-o" || arg == "--cpp") && i + 1 < argc) {
      (arg == "-o" ? binaryPath : cppPath) = argv[++i];
      continue;
    }
    std::ifstream in(arg, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: error: cannot read the file\n", arg.c_str());
      return 1;
    }
    sources.push_back({arg, std::string(std::istreambuf_iterator<char>(in), {})});
  }
  if (sources.empty() || (binaryPath.empty() && cppPath.empty())) {
    std::fprintf(stderr, "usage: tv-rescomp -o block.bin [--cpp block.cpp] source.dlg...\n");
    return 2;
  }

  const auto result = tv::rescomp::compileDialogSources(sources);
  for (const auto& diagnostic : result.errors) {
    std::fprintf(stderr, "%s\n", diagnostic.format().c_str());
  }
  if (!result.errors.empty()) return 1;

  const std::string block(result.block.begin(), result.block.end());
  if (!binaryPath.empty() && !writeFile(binaryPath, block)) {
    std::fprintf(stderr, "%s: error: cannot write the file\n", binaryPath.c_str());
    return 1;
  }
  if (!cppPath.empty() && !writeFile(cppPath, tv::rescomp::blockAsCppSource(result.block))) {
    std::fprintf(stderr, "%s: error: cannot write the file\n", cppPath.c_str());
    return 1;
  }
  return 0;
}
