/*
 * Runs the same one-dimensional clamp on each axis and joins the two results.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/QNWindowFrameConstraint.h"

#include <algorithm>

namespace quorin {
namespace {

struct Span {
    int origin;
    int size;
};

Span constrained(Span proposed, Span visible) {
    Span result{std::max(visible.origin, proposed.origin), std::min(visible.size, proposed.size)};
    const int farEdge = visible.origin + visible.size;
    // A span of 300 at 900 in a visible 0 to 1000 would end at 1200, so it moves to 700. The size
    // is already capped, so this cannot go before the visible origin.
    if (farEdge < result.origin + result.size) result.origin = farEdge - result.size;
    return result;
}

}  // namespace

QRect qnConstrainFrameRect(const QRect& frame, const QRect& visibleFrame, bool positionApplies) {
    if (visibleFrame.isEmpty()) return frame;
    const Span x = constrained({frame.x(), frame.width()}, {visibleFrame.x(), visibleFrame.width()});
    const Span y = constrained({frame.y(), frame.height()}, {visibleFrame.y(), visibleFrame.height()});
    if (!positionApplies) return QRect(frame.topLeft(), QSize(x.size, y.size));
    return QRect(x.origin, y.origin, x.size, y.size);
}

}  // namespace quorin
