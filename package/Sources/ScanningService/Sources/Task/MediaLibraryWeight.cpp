/*
 * Keeps a running total against a fixed weight: credit() draws from what is left, close() takes
 * the remainder.
 */
#include "ScanningService/Sources/Task/MediaLibraryWeight.h"

#include <algorithm>
#include <cmath>

namespace quorin {

MediaLibraryWeight::MediaLibraryWeight(double weight) : weight_(std::isfinite(weight) && weight > 0 ? weight : 0) {}

double MediaLibraryWeight::credit(double amount) {
    if (closed_ || !std::isfinite(amount) || amount <= 0) return 0;
    // The check above keeps the clamp's bounds in order; with weight 300 and 294 credited, 10 is
    // cut to 6.
    const double granted = std::clamp(weight_ - credited_, 0.0, amount);
    credited_ += granted;
    return granted;
}

double MediaLibraryWeight::close() {
    if (closed_) return 0;
    closed_ = true;
    const double rest = std::max(weight_ - credited_, 0.0);
    credited_ = weight_;
    return rest;
}

}  // namespace quorin
