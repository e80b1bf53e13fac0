// The quote page parser on any byte stream a service may send: the row never grows past its
// 255 characters, at most 1000 lines are kept, each names its stock in 20 characters, and the
// dates found are JJ/MM/AA or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "reception/page_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::PageParser parser;
  for (std::size_t i = 0; i < size; ++i) {
    parser.feedByte(data[i]);
    if (parser.rowText().size() > 255) std::abort();
  }
  if (parser.lines().size() > static_cast<std::size_t>(tv::MAX_RECEIVED_LINES)) std::abort();
  for (const tv::ReceivedLine& line : parser.lines()) {
    if (line.text.size() < 20 || line.name().size() != 20) std::abort();
  }
  for (const tv::Cp437String* date : {&parser.pageDateText(), &parser.tradingDateText()}) {
    if (!date->empty() && (date->size() != 8 || (*date)[2] != '/' || (*date)[5] != '/')) std::abort();
  }
  return 0;
}
