#include "platform/layers/TimingFunction.h"

#include <cmath>

namespace quorin::layers {

namespace {

// One coordinate of the curve: 3(1−s)²s·p1 + 3(1−s)s²·p2 + s³.
double coordinate(double s, double p1, double p2) {
    const double a = 1 + 3 * p1 - 3 * p2, b = 3 * p2 - 6 * p1, c = 3 * p1;
    return ((a * s + b) * s + c) * s;
}

double slope(double s, double p1, double p2) {
    const double a = 1 + 3 * p1 - 3 * p2, b = 3 * p2 - 6 * p1, c = 3 * p1;
    return (3 * a * s + 2 * b) * s + c;
}

}  // namespace

double CubicBezier::valueAt(double time) const {
    if (time <= 0) return 0;
    if (time >= 1) return 1;
    if (x1_ == y1_ && x2_ == y2_) return time;
    // Newton from the time itself, then bisection where the slope is flat: x(s) is monotonic
    // because both x control values lie in [0, 1].
    double s = time;
    for (int i = 0; i < 8; ++i) {
        const double error = coordinate(s, x1_, x2_) - time;
        if (std::fabs(error) < 1e-9) return coordinate(s, y1_, y2_);
        const double d = slope(s, x1_, x2_);
        if (std::fabs(d) < 1e-7) break;
        s -= error / d;
        if (s < 0 || s > 1) break;
    }
    double low = 0, high = 1;
    s = time;
    for (int i = 0; i < 60; ++i) {
        const double x = coordinate(s, x1_, x2_);
        if (std::fabs(x - time) < 1e-9) break;
        (x < time ? low : high) = s;
        s = (low + high) / 2;
    }
    return coordinate(s, y1_, y2_);
}

}  // namespace quorin::layers
