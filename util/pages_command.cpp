// pages: a captured reception stream fed byte by byte through the quote page parser, as a
// reception does, and what it found printed: the two dates, the received lines, whether the
// service said it had ended.
#include <cstdio>
#include <string>

#include "messages/error_codes.h"
#include "platform/dos_files.h"
#include "reception/page_parser.h"
#include "util/commands.h"
#include "util/host_paths.h"

namespace tv::util {

namespace {

// A day's reception is some hundred kilobytes; far more is no capture of one.
constexpr std::size_t MAX_STREAM_SIZE = 16u << 20;

int fail(const std::string& text) {
  std::fprintf(stderr, "pages: %s\n", text.c_str());
  return 1;
}

}  // namespace

int runPages(const Args& args) {
  if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
    std::fputs("usage: tickervue-util pages FLUX\n", stderr);
    return 1;
  }
  const std::string& host = args[0];
  DosFileSystem files;
  std::string problem;
  if (!mapProgramDrives(files, problem)) return fail(problem);
  auto path = dosPathOfHost(files, host, problem);
  if (!path) return fail(problem);

  DosHandle h = 0;
  ErrorCode e = files.open(*path, OpenMode::READ, h);
  if (e != OK) return fail(host + " : " + toUtf8(errorMessage(e)));
  PageParser parser;
  std::size_t total = 0;
  std::string chunk(1 << 16, '\0');
  for (;;) {
    std::size_t done = 0;
    e = files.read(h, chunk.data(), chunk.size(), done);
    if (e != OK || done == 0) break;
    total += done;
    if (total > MAX_STREAM_SIZE) {
      files.close(h);
      return fail(host + " : plus de 16 Mo, ce n'est pas une réception");
    }
    parser.feed(std::string_view(chunk.data(), done));
  }
  files.close(h);
  if (e != OK) return fail(host + " : " + toUtf8(errorMessage(e)));

  auto keyed = [](const char* key, const Cp437String& value) {
    std::string line = key;
    if (!value.empty()) line += " " + toUtf8(value);
    std::puts(line.c_str());
  };
  keyed("page-date", parser.pageDateText());
  keyed("trading-date", parser.tradingDateText());
  for (const ReceivedLine& line : parser.lines()) std::puts(toUtf8(line.text).c_str());
  std::printf("service-ended %d\n", parser.serviceEnded() ? 1 : 0);
  return 0;
}

}  // namespace tv::util
