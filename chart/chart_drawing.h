#pragma once
// Laying a chart out on the current graphics device and drawing it: the legend at the top
// (and the title at double size), the plot rectangle, the value scale on the right, the date
// scale below with month ticks and labels, and the curves as polylines. The standard chart
// draws every curve on one scale; the panel chart of graphical analysis stacks curves whose
// ranges do not overlap in bands of their own.
//
// The x axis is proportional to calendar days. A period of one date has no date scale and
// no curve (there is no span to divide by); plotHigh = plotLow draws no curve and no tick.
#include <cstdint>

#include "chart/chart_settings.h"
#include "graphics/graphics.h"

namespace tv {

// The step of the value ticks for a tenth of the range: 2, 5, 7.5 (10 at the units) or 10
// times a power of ten, from the first significant digit of v written with 4 decimals (so 0
// below 0.0001).
double niceStep(double v);
// What the value scale ticks at: at least 9 pixels between two ticks of a plot height
// pixels high (0: no tick).
double tickStep(double high, double low, int height);
// A scale label: the value with decimals, at most 6 characters.
Cp437String valueLabel(double value, int decimals);

void drawLegend(Graphics& g, ChartDescriptor& d);
void layoutChart(Graphics& g, ChartDescriptor& d);
void drawValueAxis(Graphics& g, const ChartDescriptor& d);
void drawDateAxis(Graphics& g, const ChartDescriptor& d);
void drawCurve(Graphics& g, const ChartDescriptor& d, int curve);

// Steps 1 and 2 of each chart on the open device: false when nothing was drawn (automatic
// scale without any value in the period).
bool renderStandardChart(Graphics& g, ChartDescriptor& d);
bool renderPanelChart(Graphics& g, ChartDescriptor& d);

// The key loop of a chart on the screen.
class ChartKeys {
 public:
  virtual ~ChartKeys() = default;
  virtual std::uint8_t waitKey() = 0;
  virtual void pushBack(std::uint8_t key) = 0;
};

inline constexpr const char* STANDARD_HINT_WITH_PRINT = " F4:Imprime Q:Quadrillage Esc:revient  ";
inline constexpr const char* STANDARD_HINT = " Revient=ESC  Q:Quadrillage  ";
inline constexpr const char* PANEL_HINT =
    " F4:Imprime   Q:Quadrillage   V:Valeurs numeriques   autre touche:revient";

// The whole chart: opens the current device, draws, and with keys waits for them ("Q"
// switches the grid and draws again; an extended key, and "V" on a panel chart, is pushed
// back for the menu), then closes the device (a printer device prints there). The error of
// openGraphics, or OK (also when there was nothing to draw).
ErrorCode drawStandardChart(Graphics& g, ChartDescriptor& d, ChartKeys* keys, bool withPrintKey,
                            TextPrinter* printer = nullptr, PrintDialogs* dialogs = nullptr);
ErrorCode drawPanelChart(Graphics& g, ChartDescriptor& d, ChartKeys* keys, TextPrinter* printer = nullptr,
                         PrintDialogs* dialogs = nullptr);

}  // namespace tv
