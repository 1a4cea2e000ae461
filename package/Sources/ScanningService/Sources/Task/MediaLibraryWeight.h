#pragma once
// The share of a scan's progress one media library stands for. The library's weight is added to
// the nodes to match when the library is met; every credit toward it passes through here, so that
// however the library's scan ends (enumerated, failed, cancelled, skipped) the status is credited
// exactly the weight:
// - no more: a credit is cut to what is left of the weight, and an amount that is not a positive
//   finite number (a share of zero items, a negative count) credits nothing;
// - no less: close() hands over whatever is left, once;
// - nothing after close(): items whose matching completes after the library ended credit 0.
//
// Not synchronised: the scanning task touches it on its internal queue only.

namespace quorin {

class MediaLibraryWeight {
public:
    explicit MediaLibraryWeight(double weight);

    double weight() const { return weight_; }
    bool isClosed() const { return closed_; }

    // The part of `amount` that may be credited now; it counts as credited.
    double credit(double amount);
    // What is left of the weight on the first call; 0 afterwards.
    double close();

private:
    const double weight_;
    double credited_ = 0;
    bool closed_ = false;
};

}  // namespace quorin
