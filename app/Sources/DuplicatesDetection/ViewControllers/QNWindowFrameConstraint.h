#pragma once
// Keeps a window's frame inside the visible part of its screen, each axis on its own: the size
// shrinks to the visible size, the origin moves to the visible origin when it lies before it and
// back from the far edge when the frame runs past it. An empty visible frame (no screen) leaves
// the frame to the window system. Where windows cannot place themselves (Wayland) only the size
// applies. Pure.

#include <QRect>

namespace quorin {

QRect qnConstrainFrameRect(const QRect& frame, const QRect& visibleFrame, bool positionApplies = true);

}  // namespace quorin
