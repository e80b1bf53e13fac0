/*
 * Draws a chart in a fixed order: the legend sets the top of the plot, the layout sets the other
 * edges, and the date axis, value axis and curves then read that rectangle from the descriptor.
 * The descriptor is also working storage: plotHigh and plotLow are set before a value axis or
 * curve is drawn, and the panel chart moves plotTop and plotBottom from band to band. Around this,
 * one loop opens the device, redraws when the grid is switched and closes the device at the end.
 * Pen, text scale and alignment are state of the device, so the drawing functions set what they
 * need.
 */
#include "chart/chart_drawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "stockfile/number_text.h"

namespace tv {

using namespace tv::literals;

namespace {

constexpr int TICK_MIN_SPACING = 9;

// Sets colour, width and dotting together, so a call with the defaults also ends a wide or dotted
// stroke left by earlier drawing.
void pen(Graphics& g, int colour, int width = 1, bool dotted = false) {
  g.state().drawColour = static_cast<std::uint8_t>(colour);
  g.state().lineWidth = static_cast<std::int16_t>(width);
  g.state().dotted = dotted;
}

int areaWidth(const Graphics& g) { return g.maxX() + 1; }
int areaHeight(const Graphics& g) { return g.maxY() + 1; }

// The bound of larger magnitude decides for both: 5 and 120 give 0 decimals, 5 and 12 give 1, 5
// and 9 give 2.
int labelDecimals(double a, double b) {
  if (std::fabs(a) >= 100 || std::fabs(b) >= 100) return 0;
  if (std::fabs(a) >= 10 || std::fabs(b) >= 10) return 1;
  return 2;
}

// The day and month of a date, from its text "JJ/MM/AA".
int dayOfMonth(DayNumber day) {
  Cp437String t = dayToText(day);
  return (t[0] - '0') * 10 + (t[1] - '0');
}
int monthOf(DayNumber day) {
  Cp437String t = dayToText(day);
  return (t[3] - '0') * 10 + (t[4] - '0');
}

struct PeriodDays {
  int first = 0;
  int last = 0;
  int span() const { return last - first; }
};

// Period indexes count from 1, the vector from 0. An empty, reversed or out-of-range period gives
// nullopt, so callers that test the result may index the dates and use d.series without further
// checks.
std::optional<PeriodDays> periodDays(const ChartDescriptor& d) {
  if (!d.series || !d.dates) return std::nullopt;
  const int count = static_cast<int>(d.dates->size());
  const int start = d.series->periodStart, end = d.series->periodEnd;
  if (start < 1 || end > count || start > end) return std::nullopt;
  return PeriodDays{(*d.dates)[start - 1], (*d.dates)[end - 1]};
}

// High values are at the top: with a plot from 20 to 220 and bounds 100 to 110, 105 gives 20 + 5 *
// 200 / 10 = 120. A value outside the bounds is drawn on the nearer edge. plotHigh must differ
// from plotLow, or this divides by zero.
int plotY(const ChartDescriptor& d, double value) {
  double y = d.plotTop + std::round((d.plotHigh - value) * (d.plotBottom - d.plotTop) / (d.plotHigh - d.plotLow));
  return static_cast<int>(std::clamp(y, static_cast<double>(d.plotTop), static_cast<double>(d.plotBottom)));
}

// A date label: a line from the axis point down to (x, yl), a line under the text, and the
// text, which ends at x (right) or starts there (left).
void drawFlag(Graphics& g, int axisX, int axisY, int x, int yl, Cp437View text, bool right) {
  const int w = g.textWidth(text);
  g.drawLine(axisX, axisY, x, yl);
  g.drawLine(right ? x - w : x, yl, right ? x : x + w, yl);
  g.setTextAlign(right ? ALIGN_RIGHT : ALIGN_LEFT, ALIGN_BOTTOM);
  g.drawText(x, yl - 1, text);
}

void writeBottomRow(Graphics& g, Cp437View text) {
  g.state().textScale = 1;
  g.state().drawColour = 1;
  g.setTextAlign(ALIGN_LEFT, ALIGN_BOTTOM);
  g.drawText(0, areaHeight(g), text);
}

}  // namespace

double niceStep(double v) {
  // Written as !(v > 0) so that NaN is refused as well as zero and negative values.
  if (!(v > 0) || !std::isfinite(v)) return 0;
  // to_chars: the point is "." whatever the locale the terminal library set.
  char text[400];
  // The largest double has 309 digits before the point, so with the point and 4 decimals it still
  // fits in the buffer.
  const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 4);
  if (written.ec != std::errc()) return 0;
  const std::string s(text, written.ptr);
  std::size_t point = s.find('.');
  if (point == std::string::npos) point = s.size();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] < '1' || s[i] > '9') continue;
    const int digit = s[i] - '0';
    // The power of ten of the digit found. "34.0000" has its 3 at power 1 and gives 50; "0.0300"
    // has its 3 two places after the point, power -2, and gives 0.05.
    const int p = i < point ? static_cast<int>(point - i) - 1 : -static_cast<int>(i - point);
    const double scale = std::pow(10.0, p);
    if (digit <= 2) return 2 * scale;
    if (digit <= 5) return 5 * scale;
    if (digit <= 7) return p == 0 ? 10 : 7.5 * scale;
    return 10 * scale;
  }
  return 0;
}

// Starts from a tenth of the range: 0 to 100 on 200 pixels gives niceStep(10) = 20, or 40 pixels
// between ticks. Equal bounds give 0, which returns before the divisions by range.
double tickStep(double high, double low, int height) {
  const double range = std::fabs(high - low);
  double step = niceStep(range / 10);
  if (step == 0 || height <= 0) return step;
  // Ticks closer than 9 pixels would run their labels together: widen the step until they
  // are not (niceStep rounds 7.6 down to 7.5, so go on from a little above each try).
  if (step * height / range < TICK_MIN_SPACING) {
    step = niceStep(TICK_MIN_SPACING * range / height);
    for (int i = 0; i < 64 && step > 0 && step * height / range < TICK_MIN_SPACING; ++i)
      step = niceStep(step * 1.34);
  }
  return step;
}

Cp437String valueLabel(double value, int decimals) {
  Cp437String text = formatNumber(value, 0, decimals);
  if (text.size() > 6) text.resize(6);
  return text;
}

void drawLegend(Graphics& g, ChartDescriptor& d) {
  const int w = areaWidth(g);
  const int x0 = d.title.empty() ? 8 : w / 2 + 8;
  g.state().textScale = 1;
  g.setTextAlign(ALIGN_LEFT, ALIGN_BOTTOM);
  const int curves = d.series ? d.series->curveCount() : 0;
  // Characters per legend row, counting 8 pixels each: on a width of 640, 74 without a title and
  // 34 with one, since the title takes the left half. At least 1, or the loop below would not
  // advance.
  const std::size_t fit = static_cast<std::size_t>(std::max(1, (w - (x0 + 35)) / 8));
  int y = 12;
  int lastLine = 12;
  for (int i = 1; i <= curves; ++i) {
    pen(g, d.curveColours[i - 1], CURVE_LINE_WIDTHS[i - 1]);
    g.drawLine(x0, y - 4, x0 + 25, y - 4);
    pen(g, d.curveColours[i - 1]);
    Cp437View text = d.legends[i - 1];
    std::size_t at = 0;
    // The body runs once even for an empty legend, so its sample stroke still gets a row of its
    // own.
    do {
      g.drawText(x0 + 35, y, text.substr(at, fit));
      lastLine = y;
      y += 12;
      at += fit;
    } while (at < text.size());
  }
  d.plotTop = lastLine;
  if (!d.title.empty()) {
    // The title is centred in the strip above plotTop and drawn at double size, so the strip needs
    // a minimum height even with a single legend row.
    d.plotTop = std::max(d.plotTop, 18);
    g.state().drawColour = static_cast<std::uint8_t>(d.curveColours[0]);
    g.state().textScale = 2;
    g.setTextAlign(ALIGN_LEFT, ALIGN_MIDDLE);
    g.drawText(8, d.plotTop / 2 + 2, d.title);
    g.state().textScale = 1;
  }
}

void layoutChart(Graphics& g, ChartDescriptor& d) {
  const int w = areaWidth(g), h = areaHeight(g);
  // Has to come first: it sets plotTop, which the frame lines below use.
  drawLegend(g, d);
  d.plotBottom = h - 23;
  d.plotLeft = 1;
  const int decimals = labelDecimals(d.scaleHigh, d.scaleLow);
  // The right margin is the width of the wider bound label, so scaleHigh and scaleLow must already
  // hold their values here.
  const int labels = std::max(g.textWidth(valueLabel(d.scaleHigh, decimals)), g.textWidth(valueLabel(d.scaleLow, decimals)));
  d.plotRight = w - labels - 16;
  pen(g, d.axisColour);
  g.drawRectangle(0, 0, w - 1, h - 1);
  g.drawLine(0, d.plotTop, w - 1, d.plotTop);
  g.drawLine(0, d.plotBottom, w - 1, d.plotBottom);
}

void drawValueAxis(Graphics& g, const ChartDescriptor& d) {
  const int w = areaWidth(g);
  const int decimals = labelDecimals(d.plotHigh, d.plotHigh);
  pen(g, d.axisColour);
  g.state().textScale = 1;
  g.setTextAlign(ALIGN_RIGHT, ALIGN_TOP);
  g.drawText(w - 4, d.plotTop + 2, valueLabel(d.plotHigh, decimals));
  g.setTextAlign(ALIGN_RIGHT, ALIGN_BOTTOM);
  g.drawText(w - 4, d.plotBottom, valueLabel(d.plotLow, decimals));
  if (d.plotHigh == d.plotLow) return;
  const double step = tickStep(d.plotHigh, d.plotLow, d.plotBottom - d.plotTop);
  if (step == 0) return;
  // From the first multiple of the step not above plotLow: counting up from 0 would take
  // 10^8 turns for bounds such as 999999 and 999999.1.
  const double first = std::floor(d.plotLow / step);
  // Each tick is computed from its multiple, so rounding errors do not add up along the scale.
  // With plotLow 97 and step 5, first is 19: 95 is skipped and 100 is the first tick. The limit
  // ends the loop if the step is tiny beside the range.
  for (int k = 0; k < 10000; ++k) {
    const double v = (first + k) * step;
    if (!(v < d.plotHigh)) break;
    if (!(v > d.plotLow)) continue;
    int y = d.plotTop + static_cast<int>(std::round((d.plotHigh - v) * (d.plotBottom - d.plotTop) / (d.plotHigh - d.plotLow)));
    if (y % 2 == 0) ++y;  // odd, so that a dotted grid line shows its dots
    // Leaves room for the labels of the two bounds, already written at the top and bottom of the
    // scale.
    if (!(d.plotTop + 11 < y && y < d.plotBottom - 12)) continue;
    g.setTextAlign(ALIGN_RIGHT, ALIGN_MIDDLE);
    g.drawText(w - 4, y, valueLabel(v, decimals));
    if (d.grid) {
      pen(g, d.axisColour, 1, true);
      g.drawLine(d.plotLeft, y, d.plotRight, y);
      pen(g, d.axisColour);
    } else {
      g.drawLine(d.plotLeft, y, d.plotLeft + 9, y);
      g.drawLine(d.plotRight - 9, y, d.plotRight, y);
    }
  }
}

void drawDateAxis(Graphics& g, const ChartDescriptor& d) {
  auto days = periodDays(d);
  // One date: no span to place anything by.
  if (!days || days->span() <= 0) return;
  const int h = areaHeight(g);
  const int span = days->span();
  const int wp = d.plotRight - d.plotLeft;
  const int hp = d.plotBottom - d.plotTop;
  const int yl = d.plotBottom + (h - d.plotBottom) / 2;
  pen(g, d.axisColour);
  g.state().textScale = 1;

  drawFlag(g, d.plotRight, d.plotBottom, d.plotRight - wp / 100, yl, dayToText(static_cast<DayNumber>(days->last)), true);
  drawFlag(g, 0, d.plotBottom, 0, yl, dayToText(static_cast<DayNumber>(days->first)), false);
  g.drawLine(d.plotLeft, d.plotBottom, d.plotLeft, d.plotBottom + (yl - d.plotBottom) / 5);

  // One label for each started stretch of 366 days in the span: 300 days label every month end,
  // 1000 days (1000 / 366 + 1 = 3) every third.
  const int labelEvery = span / 366 + 1;
  int sinceLabel = labelEvery;  // the first month end always qualifies
  // Taking the day of the month from a date gives the last day of the month before: 15/03/20 less
  // 15 is 29/02/20, and less 29 that is 31/01/20. The loop walks back this way without a table of
  // month lengths.
  int monthEnd = days->last - dayOfMonth(static_cast<DayNumber>(days->last));
  while (monthEnd > days->first) {
    const DayNumber m = static_cast<DayNumber>(monthEnd);
    const int x = d.plotLeft + (monthEnd - days->first) * wp / span;
    pen(g, d.axisColour);
    g.drawLine(x, d.plotBottom, x, d.plotBottom - hp / 40);
    g.drawLine(x, d.plotTop, x, d.plotTop + hp / 40);
    if (monthOf(m) == 12) {
      if (d.grid) {
        pen(g, d.axisColour, 1, true);
        const int xo = x % 2 == 0 ? x + 1 : x;
        g.drawLine(xo, d.plotBottom, xo, d.plotTop);
      } else {
        pen(g, d.axisColour, 2);
        g.drawLine(x, d.plotBottom, x, d.plotBottom + (yl - d.plotBottom) / 2);
      }
      pen(g, d.axisColour);
    }
    // Keeps a label a ninth of the span away from the flags of the first and last dates. When a
    // month end is refused, sinceLabel goes on growing, so the next one further back is tried at
    // once.
    if (sinceLabel >= labelEvery && monthEnd - days->first > span / 9 && days->last - monthEnd > span / 9 &&
        x < d.plotRight - 64) {
      Cp437String label = dayToText(m).substr(0, 5);
      const int xr = x - wp / 100;
      if (xr - g.textWidth(label) > 70) {
        drawFlag(g, x, d.plotBottom, xr, yl, label, true);
        sinceLabel = 0;
      }
    }
    ++sinceLabel;
    monthEnd -= dayOfMonth(m);
  }
}

void drawCurve(Graphics& g, const ChartDescriptor& d, int curve) {
  auto days = periodDays(d);
  // periodDays comes first because it also establishes that d.series is not null, which the last
  // test relies on.
  if (!days || days->span() <= 0 || d.plotHigh == d.plotLow || curve > d.series->curveCount()) return;
  const Curve& c = d.series->curve(curve);
  pen(g, d.curveColours[curve - 1], CURVE_LINE_WIDTHS[curve - 1]);
  bool have = false;
  int px = 0, py = 0;
  for (int i = d.series->periodStart; i <= d.series->periodEnd; ++i) {
    // A date without a value is passed over, and the line runs straight from the value before it
    // to the next one. A curve with a single value draws nothing.
    if (!c.has(i)) continue;
    const int x = d.plotLeft + static_cast<int>(std::round(static_cast<double>((*d.dates)[i - 1] - days->first) *
                                                           (d.plotRight - d.plotLeft) / days->span()));
    const int y = plotY(d, c.value(i));
    if (have) g.drawLine(px, py, x, y);
    px = x;
    py = y;
    have = true;
  }
}

bool renderStandardChart(Graphics& g, ChartDescriptor& d) {
  if (!d.series) return false;
  // seriesRange only tells whether there is anything to draw; the bounds used below are those in
  // scaleHigh and scaleLow.
  if (d.autoScale && !seriesRange(*d.series)) return false;
  layoutChart(g, d);
  drawDateAxis(g, d);
  d.plotHigh = d.scaleHigh;
  d.plotLow = d.scaleLow;
  drawValueAxis(g, d);
  for (int i = 1; i <= d.series->curveCount(); ++i) drawCurve(g, d, i);
  return true;
}

bool renderPanelChart(Graphics& g, ChartDescriptor& d) {
  if (!d.series) return false;
  if (d.autoScale && !seriesRange(*d.series)) return false;
  const int n = d.series->curveCount();
  std::array<ScaleRange, MAX_CURVES> range{};
  for (int i = 1; i <= n; ++i)
    if (auto r = curveRange(*d.series, i)) range[i - 1] = *r;
  // Overlapping ranges share one scale.
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k)
      if (k != i && range[i].high >= range[k].low && range[k].high >= range[i].low) {
        // The union goes back to both curves, so later comparisons see the widened range: 10-20
        // and 15-30 both become 10-30, while 40-50 stays apart.
        const ScaleRange u{std::min(range[i].low, range[k].low), std::max(range[i].high, range[k].high)};
        range[i] = range[k] = u;
      }
  // Panels count from 1, and 0 means not yet placed. Curves with the same upper bound share a
  // panel. A later curve whose upper bound is 0, as when it has no value in the period, joins the
  // panel of the first curve.
  std::array<int, MAX_CURVES> panel{};
  int panels = 0;
  for (int i = 0; i < n; ++i) {
    panel[i] = 0;
    if (i > 0 && range[i].high == 0) panel[i] = panel[0];
    for (int k = 0; k < i && !panel[i]; ++k)
      if (range[k].high == range[i].high) panel[i] = panel[k];
    if (!panel[i]) panel[i] = ++panels;
  }

  layoutChart(g, d);
  // Drawn before the loop below narrows plotTop and plotBottom, because the date scale belongs to
  // the whole plot.
  drawDateAxis(g, d);
  const int top = d.plotTop, bottom = d.plotBottom, hp = bottom - top;
  // Two panels split 2 to 1, more split evenly: from 20 to 320, two give 20-220 and 220-320, three
  // give 100 pixels each. Multiplying before dividing makes neighbours share an edge and the last
  // band end exactly at bottom.
  auto band = [&](int p) -> std::pair<int, int> {
    if (panels == 2) return p == 1 ? std::pair{top, top + 2 * hp / 3} : std::pair{top + 2 * hp / 3, bottom};
    return {top + (p - 1) * hp / panels, top + p * hp / panels};
  };
  // One element more than there are curves, since it is indexed by panel number from 1.
  std::array<bool, MAX_CURVES + 1> axisDrawn{};
  for (int i = 1; i <= n; ++i) {
    const int p = panel[i - 1];
    std::tie(d.plotTop, d.plotBottom) = band(p);
    d.plotHigh = range[i - 1].high;
    d.plotLow = range[i - 1].low;
    if (!axisDrawn[p]) {
      axisDrawn[p] = true;
      pen(g, d.axisColour);
      g.drawLine(0, d.plotTop, areaWidth(g) - 1, d.plotTop);
      drawValueAxis(g, d);
    }
    drawCurve(g, d, i);
  }
  // Puts back the whole plot rectangle, which the loop replaced by single bands.
  d.plotTop = top;
  d.plotBottom = bottom;
  return true;
}

namespace {

ErrorCode runChart(Graphics& g, ChartDescriptor& d, ChartKeys* keys, bool panel, Cp437View hint,
                   TextPrinter* printer, PrintDialogs* dialogs) {
  // Tested before openGraphics, so an empty chart never opens the device and still returns OK.
  if (!d.series || (d.autoScale && !seriesRange(*d.series))) return OK;  // nothing to draw
  if (ErrorCode e = g.openGraphics(); e != OK) return e;
  for (;;) {
    const bool drawn = panel ? renderPanelChart(g, d) : renderStandardChart(g, d);
    // Without keys the chart is drawn once and goes straight to closeGraphics, where the printer
    // arguments are used.
    if (!drawn || !keys) break;
    writeBottomRow(g, hint);
    const std::uint8_t key = keys->waitKey();
    if (key == 'Q' || key == 'q') {
      d.grid = !d.grid;
      if (ErrorCode e = g.openGraphics(); e != OK) return e;  // a clear page to draw again on
      continue;
    }
    // Such a key ends the chart and is also left for the caller to act on; another key just ends
    // it.
    if (key >= 128 || (panel && (key == 'V' || key == 'v'))) keys->pushBack(key);
    break;
  }
  g.closeGraphics(printer, dialogs);
  return OK;
}

}  // namespace

ErrorCode drawStandardChart(Graphics& g, ChartDescriptor& d, ChartKeys* keys, bool withPrintKey,
                            TextPrinter* printer, PrintDialogs* dialogs) {
  // The joined text must be a named local, because runChart receives only a view of it and writes
  // it again after each redraw.
  Cp437String hint = asCp437(withPrintKey ? STANDARD_HINT_WITH_PRINT : STANDARD_HINT) + d.signalText;
  return runChart(g, d, keys, false, hint, printer, dialogs);
}

ErrorCode drawPanelChart(Graphics& g, ChartDescriptor& d, ChartKeys* keys, TextPrinter* printer,
                         PrintDialogs* dialogs) {
  return runChart(g, d, keys, true, asCp437(PANEL_HINT), printer, dialogs);
}

}  // namespace tv
