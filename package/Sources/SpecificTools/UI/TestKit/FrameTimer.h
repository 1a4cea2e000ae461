#pragma once
// Frame timing for benchmarks of windows: each step changes the widget, then its layout is brought
// up to date and it is painted (into an offscreen image at the given ratio); the time of the whole
// step is one sample. Median and 99th percentile in microseconds.

#include <functional>
#include <vector>

class QWidget;

namespace quorin::testkit {

struct FrameTimes {
    std::vector<double> microseconds;
    double p50 = 0;
    double p99 = 0;
};

// The nearest-rank percentile (0 < p ≤ 100) of the samples; 0 when there are none.
double percentile(std::vector<double> samples, double p);
FrameTimes measureFrames(QWidget& widget, int steps, const std::function<void(int step)>& change, double pixelRatio = 1);

}  // namespace quorin::testkit
