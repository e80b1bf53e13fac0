#pragma once
// The sub-commands of tickervue-util. Each takes the arguments after its name and returns the
// process exit code; messages go to standard output and standard error.
#include <string>
#include <vector>

namespace tv::util {

using Args = std::vector<std::string>;

int runInfo(const Args& args);
int runDump(const Args& args);
int runImport(const Args& args);
int runDemo(const Args& args);
int runEval(const Args& args);
int runExport(const Args& args);
int runPortfolio(const Args& args);
int runPages(const Args& args);
int runHitParade(const Args& args);
int runGraph(const Args& args);
int runChart(const Args& args);
int runVideotex(const Args& args);
int runReceive(const Args& args);

}  // namespace tv::util
