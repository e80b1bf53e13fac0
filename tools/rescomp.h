#pragma once
// The dialog resource compiler: reads the readable templates of resources/*.dlg (UTF-8),
// checks them against the screen and the engine's drawing rules, and writes the binary block
// that loadDialogResource reads (texts in code page 437). The source format is described in
// resources/README.md.
#include <cstdint>
#include <string>
#include <vector>

namespace tv::rescomp {

struct SourceFile {
  std::string name;  // shown in messages
  std::string text;  // UTF-8
};

struct Diagnostic {
  std::string file;
  int line = 0;
  std::string message;
  std::string format() const;  // "file:line: error: message"
};

struct CompileResult {
  std::vector<std::uint8_t> block;  // empty when errors is not
  std::vector<Diagnostic> errors;
  int dialogCount = 0;
  int stringCount = 0;  // string entries, the empty string included
};

// All files together make one block: dialog ids must be unique across them.
CompileResult compileDialogSources(const std::vector<SourceFile>& sources);

// A C++ source file that defines tv::dialogResourceBytes() over the block.
std::string blockAsCppSource(const std::vector<std::uint8_t>& block);

}  // namespace tv::rescomp
