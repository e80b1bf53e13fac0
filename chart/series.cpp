#include "chart/series.h"

#include <cmath>

#include "messages/error_codes.h"

namespace tv {

ChartSeries::ChartSeries(int start, int end) : periodStart(start), periodEnd(end) {}

ChartSeries::~ChartSeries() {
  if (memory_) memory_->give(CURVE_BYTES * curves_.size());
}

ChartSeries::ChartSeries(ChartSeries&& other) noexcept
    : periodStart(other.periodStart),
      periodEnd(other.periodEnd),
      curves_(std::move(other.curves_)),
      memory_(other.memory_) {
  other.curves_.clear();
  other.memory_ = nullptr;
}

ChartSeries& ChartSeries::operator=(ChartSeries&& other) noexcept {
  if (this != &other) {
    if (memory_) memory_->give(CURVE_BYTES * curves_.size());
    periodStart = other.periodStart;
    periodEnd = other.periodEnd;
    curves_ = std::move(other.curves_);
    memory_ = other.memory_;
    other.curves_.clear();
    other.memory_ = nullptr;
  }
  return *this;
}

ErrorCode ChartSeries::addCurve(Memory& memory, int& number) {
  if (curves_.size() >= static_cast<std::size_t>(MAX_CURVES) || memory.maxAvail() <= CURVE_BYTES)
    return ERR_NO_MEMORY;
  if (memory_ && memory_ != &memory) return ERR_NO_MEMORY;
  memory_ = &memory;
  memory.take(CURVE_BYTES);
  curves_.push_back(std::make_unique<Curve>());
  number = curveCount();
  return OK;
}

ChartSeries newChartSeries(int periodStart, int periodEnd) { return ChartSeries(periodStart, periodEnd); }

namespace {

// The period's indexes that exist in a curve.
int firstIndex(const ChartSeries& s) { return std::max(s.periodStart, 1); }
int lastIndex(const ChartSeries& s) { return std::min(s.periodEnd, MAX_DATES); }

}  // namespace

void fillQuoteCurve(ChartSeries& series, int curve, const StockSeries& quotes) {
  Curve& c = series.curve(curve);
  for (int i = firstIndex(series); i <= lastIndex(series); ++i) {
    double q = quotes.quotes[i - 1];
    c.values[i - 1] = q;
    c.present[i - 1] = q != 0;
  }
}

void fillMovingAverage(ChartSeries& series, int curve, const StockSeries& quotes, int n) {
  if (n < 1) return;
  Curve& c = series.curve(curve);
  const int start = firstIndex(series);
  const int end = lastIndex(series);
  if (start > end) return;
  auto q = [&](int i) { return quotes.quotes[i - 1]; };

  // The window: `count` non-zero quotes from `oldest` on, summed.
  double sum = 0;
  int count = 0;
  int oldest = 0;
  for (int i = start - 1; i >= 1 && count < n; --i)
    if (q(i) != 0) {
      sum += q(i);
      ++count;
      oldest = i;
    }
  int j = start;
  if (count < n) {
    for (; j <= end; ++j) {
      c.clear(j);
      if (q(j) == 0) continue;
      sum += q(j);
      if (++count == 1) oldest = j;
      if (count == n) {
        c.set(j, sum / n);
        ++j;
        break;
      }
    }
    if (count < n) return;
  }
  for (; j <= end; ++j) {
    if (q(j) == 0) {
      c.clear(j);
      continue;
    }
    sum += q(j) - q(oldest);
    do ++oldest;
    while (q(oldest) == 0);
    c.set(j, sum / n);
  }
}

ErrorCode buildStandardSeries(const StockSeries& quotes, Memory& memory, int periodStart, int periodEnd,
                              int firstAverage, int secondAverage, std::optional<ChartSeries>& series) {
  series.reset();
  ChartSeries s(periodStart, periodEnd);
  int curve = 0;
  if (ErrorCode e = s.addCurve(memory, curve); e != OK) return e;
  fillQuoteCurve(s, curve, quotes);
  for (int length : {firstAverage != 0 ? firstAverage : secondAverage, firstAverage != 0 ? secondAverage : 0}) {
    if (length == 0) break;
    if (ErrorCode e = s.addCurve(memory, curve); e != OK) return e;
    fillMovingAverage(s, curve, quotes, length);
  }
  series = std::move(s);
  return OK;
}

double roundScaleBound(double v, bool up) {
  const double u = up ? 1 : 0;
  // One row applies: each later test sees the value already rounded, which never falls back.
  if (v >= 10000) v = (std::trunc(v / 1000) + u) * 1000;
  if (v >= 1000 && v < 10000) v = (std::trunc(v / 100) + u) * 100;
  if (v >= 100 && v < 1000) v = (std::trunc(v / 10) + u) * 10;
  if (v >= 10 && v < 100) v = std::trunc(v) + u;
  // Negative values (graphical analysis curves) round outward too: floor, not trunc, which
  // would lift a low bound above the curve.
  if (v < 10) v = (std::floor(v * 10) + u) / 10;
  return v;
}

std::optional<ScaleRange> curveRange(const ChartSeries& series, int curve) {
  const Curve& c = series.curve(curve);
  std::optional<ScaleRange> range;
  for (int i = firstIndex(series); i <= lastIndex(series); ++i) {
    if (!c.has(i)) continue;
    double v = c.value(i);
    if (!range)
      range = ScaleRange{v, v};
    else if (v > range->high)
      range->high = v;
    else if (v < range->low)
      range->low = v;
  }
  if (range) {
    range->high = roundScaleBound(range->high, true);
    range->low = roundScaleBound(range->low, false);
  }
  return range;
}

std::optional<ScaleRange> seriesRange(const ChartSeries& series) {
  std::optional<ScaleRange> all;
  for (int i = 1; i <= series.curveCount(); ++i) {
    auto r = curveRange(series, i);
    if (!r) continue;
    if (!all)
      all = r;
    else {
      all->low = std::min(all->low, r->low);
      all->high = std::max(all->high, r->high);
    }
  }
  return all;
}

}  // namespace tv
