#pragma once
// Where a popover goes: beside the anchor rectangle on the preferred edge, its arrow pointing at
// the middle of that edge. When the popover does not fit on the screen there it goes to the
// opposite edge when that fits, and in any case it is moved along the edge to stay on the screen
// (the arrow keeps pointing at the anchor, within the bubble's rounded corners).

#include <QPoint>
#include <QRect>
#include <QSize>

namespace quorin {

// The anchor's edge the popover lies at.
enum class PopoverEdge { top, bottom, left, right };

struct PopoverPlacement {
    QRect frame;       // the whole popover, arrow included, in screen coordinates
    PopoverEdge edge;  // where it went
    QPoint arrowTip;   // in the frame's coordinates
    QRect bubble;      // the rounded body, in the frame's coordinates
    friend bool operator==(const PopoverPlacement&, const PopoverPlacement&) = default;
};

inline constexpr int kPopoverArrowLength = 10;
inline constexpr int kPopoverArrowHalfWidth = 10;
inline constexpr int kPopoverCornerRadius = 6;

PopoverPlacement placePopover(const QRect& anchor, const QSize& contentSize, PopoverEdge preferred, const QRect& screen);

}  // namespace quorin
