#pragma once
// Small operations on view trees.
//
// - embedView: makes `view` a child of `container` placed inside the insets of the container's
//   rectangle (an EdgeInsetsLayout, made when the container has no layout yet); stacked above or
//   below its siblings, or directly above or below `relativeTo`. alignView pins a view to a
//   sibling's rectangle the same way. Both answer false, and change nothing, when the container
//   already has a layout of another kind.
// - setSubviewsEnabled: enables or disables every control below the view (buttons, sliders,
//   spin boxes, combo boxes, line edits), walking through plain views without changing them; the
//   view itself is left as it is.
// - opacity: a window's opacity, or the opacity a view is drawn with through its opacity or
//   animation effect (1 without one; setting it gives the view an opacity effect). A view with a
//   graphics effect of another kind cannot be faded this way: it reads 0 and ignores writes.
// - deepEnumerateSubviews: depth first, the view itself first; the visitor answers whether to
//   descend into the view it was given. Children are visited in their stacking order.

#include <functional>

#include "Tools/UI/EdgeInsetsLayout.h"

class QWidget;

namespace quorin {

enum class ViewOrdering { above, below };

bool embedView(QWidget& container, QWidget& view, EdgeInsets insets = {}, ViewOrdering ordering = ViewOrdering::above,
               QWidget* relativeTo = nullptr);
bool alignView(QWidget& container, QWidget& view, QWidget& target, EdgeInsets insets = {});

bool isControl(const QWidget& widget);
void setSubviewsEnabled(QWidget& view, bool enabled);

float opacity(const QWidget& view);
void setOpacity(QWidget& view, float opacity);

void deepEnumerateSubviews(QWidget& view, const std::function<bool(QWidget&)>& visitor);

}  // namespace quorin
