#include "stockfile/received_line.h"

#include "stockfile/number_text.h"

namespace tv {

namespace {
Cp437String quoteField(double quote) {
  if (!(quote != 0)) return asCp437("     ?  ");
  return formatNumber(quote, 8, 2);
}
}  // namespace

Cp437String receivedLineText(Cp437View name, double reference, double latest) {
  Cp437String text(name.substr(0, 20));
  text.resize(20, ' ');
  text += quoteField(reference);
  text += asCp437("  ");
  text += quoteField(latest);
  text += ' ';
  if (reference != 0 && latest != 0) {
    text += formatNumber((latest - reference) / reference * 100, 5, 1);
    text += '%';
  } else {
    text += asCp437("      ");
  }
  return text;
}

}  // namespace tv
