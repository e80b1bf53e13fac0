#pragma once
// Chart series: up to three curves over a period of the stock file's dates, each a fixed
// block of 1000 entries so that entry i always belongs to date index i. The standard chart
// fills curve 1 with the quotes and curves 2 and 3 with moving averages; graphical analysis
// fills its own. The automatic scale is the curves' lowest and highest values rounded
// outward to round numbers.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/error_code.h"
#include "platform/memory.h"
#include "stockfile/store.h"

namespace tv {

inline constexpr int MAX_CURVES = 3;
inline constexpr std::size_t CURVE_BYTES = 7000;  // 1000 × (presence byte + 6-byte real)

struct Curve {
  // Entry i - 1 belongs to date index i.
  std::array<bool, MAX_DATES> present{};
  std::array<double, MAX_DATES> values{};

  bool has(int index) const { return index >= 1 && index <= MAX_DATES && present[index - 1]; }
  double value(int index) const { return values[index - 1]; }
  void set(int index, double v) {
    present[index - 1] = true;
    values[index - 1] = v;
  }
  void clear(int index) { present[index - 1] = false; }
};

struct ScaleRange {
  double low = 0;
  double high = 0;
};

class ChartSeries {
 public:
  ChartSeries(int periodStart, int periodEnd);
  ~ChartSeries();
  ChartSeries(ChartSeries&&) noexcept;
  ChartSeries& operator=(ChartSeries&&) noexcept;
  ChartSeries(const ChartSeries&) = delete;
  ChartSeries& operator=(const ChartSeries&) = delete;

  // The number of the new curve (1 to 3) in number, or -10 when no more than a curve's
  // 7000 bytes remain (or three curves are held already). The memory is given back when
  // the series goes.
  ErrorCode addCurve(Memory& memory, int& number);
  int curveCount() const { return static_cast<int>(curves_.size()); }
  Curve& curve(int number) { return *curves_[number - 1]; }
  const Curve& curve(int number) const { return *curves_[number - 1]; }

  int periodStart = 0;
  int periodEnd = 0;

 private:
  std::vector<std::unique_ptr<Curve>> curves_;
  Memory* memory_ = nullptr;
};

ChartSeries newChartSeries(int periodStart, int periodEnd);

// Quotes of 0 give entries without value.
void fillQuoteCurve(ChartSeries& series, int curve, const StockSeries& quotes);
// The n-day average of the n most recent non-zero quotes up to each date index, counting
// the quotes before the period too; none on a day without quote. n = 0 leaves the curve as
// it was. One addition and one subtraction per date.
void fillMovingAverage(ChartSeries& series, int curve, const StockSeries& quotes, int n);

// Curve 1 the quotes, then the a-day and b-day averages (b alone when a is 0). The memory
// error when a curve could not be added; nothing is kept then.
ErrorCode buildStandardSeries(const StockSeries& quotes, Memory& memory, int periodStart, int periodEnd,
                              int firstAverage, int secondAverage, std::optional<ChartSeries>& series);

double roundScaleBound(double value, bool up);
// Over the entries with a value in the period, rounded outward; none when there is none.
std::optional<ScaleRange> curveRange(const ChartSeries& series, int curve);
std::optional<ScaleRange> seriesRange(const ChartSeries& series);

}  // namespace tv
