/*
 * Works out a popover's frame, bubble and arrow tip by integer arithmetic on rectangles, without
 * touching a widget. placePopover() adds the arrow to the content size, sets the frame beside the
 * anchor, tries the opposite edge if needed and then moves the frame onto the screen. The arrow
 * and bubble come last, because they depend on the final edge and position.
 */
#include "SpecificTools/UI/Popover/PopoverPlacement.h"

#include <algorithm>

namespace quorin {

namespace {

PopoverEdge opposite(PopoverEdge edge) {
    switch (edge) {
        case PopoverEdge::top: return PopoverEdge::bottom;
        case PopoverEdge::bottom: return PopoverEdge::top;
        case PopoverEdge::left: return PopoverEdge::right;
        case PopoverEdge::right: return PopoverEdge::left;
    }
    return edge;
}

bool vertical(PopoverEdge edge) { return edge == PopoverEdge::top || edge == PopoverEdge::bottom; }

// The arrow lengthens the side that points at the anchor: 200 by 100 becomes 200 by 110 at the top
// or bottom, 210 by 100 at the left or right.
QSize frameSize(const QSize& content, PopoverEdge edge) {
    return vertical(edge) ? QSize(content.width(), content.height() + kPopoverArrowLength)
                          : QSize(content.width() + kPopoverArrowLength, content.height());
}

// The middle of a rectangle, rounded down from its exact middle (QRect::center rounds towards
// its last pixel).
QPoint middle(const QRect& r) { return QPoint(r.left() + r.width() / 2, r.top() + r.height() / 2); }

// The frame beside the edge, centred on it.
QRect besideEdge(const QRect& anchor, const QSize& size, PopoverEdge edge) {
    const QPoint centre = middle(anchor);
    switch (edge) {
        case PopoverEdge::top: return QRect(QPoint(centre.x() - size.width() / 2, anchor.top() - size.height()), size);
        // QRect::bottom() is the last row inside, so the + 1 makes the frame touch the anchor
        // without covering it: an anchor at 50 of height 20 ends at 69 and the frame starts at 70.
        case PopoverEdge::bottom: return QRect(QPoint(centre.x() - size.width() / 2, anchor.bottom() + 1), size);
        case PopoverEdge::left: return QRect(QPoint(anchor.left() - size.width(), centre.y() - size.height() / 2), size);
        case PopoverEdge::right: return QRect(QPoint(anchor.right() + 1, centre.y() - size.height() / 2), size);
    }
    return {};
}

// Tests only the direction away from the anchor. Overflow along the edge causes no flip, as the
// clamping in placePopover() deals with it.
bool fitsAcross(const QRect& frame, const QRect& screen, PopoverEdge edge) {
    return vertical(edge) ? frame.top() >= screen.top() && frame.bottom() <= screen.bottom()
                          : frame.left() >= screen.left() && frame.right() <= screen.right();
}

}  // namespace

PopoverPlacement placePopover(const QRect& anchor, const QSize& contentSize, PopoverEdge preferred, const QRect& screen) {
    PopoverEdge edge = preferred;
    QRect frame = besideEdge(anchor, frameSize(contentSize, edge), edge);
    if (!fitsAcross(frame, screen, edge)) {
        const QRect flipped = besideEdge(anchor, frameSize(contentSize, opposite(edge)), opposite(edge));
        if (fitsAcross(flipped, screen, opposite(edge))) {
            edge = opposite(edge);
            frame = flipped;
        }
    }
    // Along the edge (and across it, when neither side fits), kept on the screen.
    const int x = std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - frame.width()));
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires; a frame taller than the screen is aligned with its top.
    const int y = std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height()));
    frame.moveTo(x, y);

    PopoverPlacement placement{frame, edge, {}, QRect(QPoint(0, 0), frame.size())};
    // 6 + 10 = 16 keeps the arrow's base clear of the rounded corners, so in a frame 200 wide the
    // tip stays within 16 to 184. The clamps below rely on the frame being at least 32 long along
    // the edge.
    const int minimum = kPopoverCornerRadius + kPopoverArrowHalfWidth;
    // Taken after the move, so the tip follows the anchor: with the anchor's middle at 20 and the
    // frame pushed to 0, the tip is at 20, not 100.
    const QPoint centre = middle(anchor) - frame.topLeft();
    switch (edge) {
        case PopoverEdge::top:
            // In a frame 110 high the bubble's last row is 99, which leaves exactly the content's
            // 100 rows.
            placement.bubble.setBottom(frame.height() - 1 - kPopoverArrowLength);
            placement.arrowTip = QPoint(std::clamp(centre.x(), minimum, frame.width() - minimum), frame.height());
            break;
        case PopoverEdge::bottom:
            placement.bubble.setTop(kPopoverArrowLength);
            placement.arrowTip = QPoint(std::clamp(centre.x(), minimum, frame.width() - minimum), 0);
            break;
        case PopoverEdge::left:
            placement.bubble.setRight(frame.width() - 1 - kPopoverArrowLength);
            placement.arrowTip = QPoint(frame.width(), std::clamp(centre.y(), minimum, frame.height() - minimum));
            break;
        case PopoverEdge::right:
            placement.bubble.setLeft(kPopoverArrowLength);
            placement.arrowTip = QPoint(0, std::clamp(centre.y(), minimum, frame.height() - minimum));
            break;
    }
    return placement;
}

}  // namespace quorin
