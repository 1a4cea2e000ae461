/*
 * Keeps one entry per placed widget, in the order they were added, and lays them out over one
 * another instead of in rows or columns. Both public ways of placing go through place, which
 * updates an entry or adds one; setGeometry then walks the entries and turns a base rectangle and
 * insets into a frame. Entry order matters, because an aligned widget sees the new frame of an
 * earlier entry only.
 */
#include "Tools/UI/EdgeInsetsLayout.h"

#include <algorithm>

#include <QWidget>

namespace quorin {

// With a 200 by 100 base at the origin, top 10, left 20, bottom 30 and right 40 give x 20, y 10,
// width 200 - 20 - 40 = 140 and height 60. Right to left swaps the sides, so x becomes 40 and the
// size stays.
QRect insetRect(const QRect& base, const EdgeInsets& insets, Qt::LayoutDirection direction) {
    const bool reversed = direction == Qt::RightToLeft;
    const int left = reversed ? insets.right : insets.left;
    const int right = reversed ? insets.left : insets.right;
    return base.marginsRemoved(QMargins(left, insets.top, right, insets.bottom));
}

EdgeInsetsLayout::EdgeInsetsLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

EdgeInsetsLayout::~EdgeInsetsLayout() = default;

void EdgeInsetsLayout::embed(QWidget* widget, EdgeInsets insets) { place(widget, nullptr, insets); }

void EdgeInsetsLayout::align(QWidget* widget, QWidget* target, EdgeInsets insets) { place(widget, target, insets); }

void EdgeInsetsLayout::place(QWidget* widget, QWidget* target, EdgeInsets insets) {
    if (!widget) return;
    for (auto& entry : entries_) {
        if (entry.item->widget() == widget) {
            // The entry keeps its position in the list, so widgets aligned with it later in the
            // list still follow it.
            entry.target = target;
            entry.insets = insets;
            invalidate();
            return;
        }
    }
    // addWidget reparents the widget into the container and hands the item to addItem.
    addWidget(widget);
    // The last entry is the one addItem has just appended, with no target and zero insets.
    entries_.back().target = target;
    entries_.back().insets = insets;
}

// Takes ownership of the item.
void EdgeInsetsLayout::addItem(QLayoutItem* item) {
    entries_.push_back(Entry{std::unique_ptr<QLayoutItem>(item), nullptr, {}});
    invalidate();
}

QLayoutItem* EdgeInsetsLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? entries_[std::size_t(index)].item.get() : nullptr;
}

// Ownership of the item passes to the caller; an index out of range gives null.
QLayoutItem* EdgeInsetsLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = entries_[std::size_t(index)].item.release();
    entries_.erase(entries_.begin() + index);
    invalidate();
    return item;
}

QSize EdgeInsetsLayout::sizeFor(QSize (QLayoutItem::*measure)() const) const {
    QSize size(0, 0);
    for (const auto& entry : entries_) {
        // Aligned widgets take their room from their target, not the container, and hidden ones
        // need none.
        if (entry.target || entry.item->isEmpty()) continue;
        const QSize wanted = (entry.item.get()->*measure)();
        // The entries overlap, so the largest need in either dimension counts, not the sum.
        size = size.expandedTo(QSize(wanted.width() + entry.insets.left + entry.insets.right,
                                     wanted.height() + entry.insets.top + entry.insets.bottom));
    }
    const QMargins margins = contentsMargins();
    return size.expandedTo(QSize(0, 0)) + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize EdgeInsetsLayout::sizeHint() const { return sizeFor(&QLayoutItem::sizeHint); }

QSize EdgeInsetsLayout::minimumSize() const { return sizeFor(&QLayoutItem::minimumSize); }

Qt::Orientations EdgeInsetsLayout::expandingDirections() const { return Qt::Horizontal | Qt::Vertical; }

void EdgeInsetsLayout::setGeometry(const QRect& rect) {
    // Stores the rectangle that contentsRect reads on the next line, so it has to come first.
    QLayout::setGeometry(rect);
    const QRect container = contentsRect();
    const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    std::vector<std::pair<const QWidget*, QRect>> placed;
    for (auto& entry : entries_) {
        QRect base = container;
        if (entry.target) {
            const auto earlier = std::find_if(placed.begin(), placed.end(), [&](const auto& p) { return p.first == entry.target.data(); });
            // A target that is placed later in the list, or not by this layout, is taken at its
            // present geometry.
            base = earlier != placed.end() ? earlier->second : entry.target->geometry();
        }
        const QRect frame = insetRect(base, entry.insets, direction);
        // The widget item would keep a frame with a negative origin inside the container.
        if (auto* widget = entry.item->widget()) {
            if (!entry.item->isEmpty()) widget->setGeometry(frame);
            // Recorded for a hidden widget too, so those aligned with it follow the place it would
            // have.
            placed.emplace_back(widget, frame);
        } else {
            entry.item->setGeometry(frame);
        }
    }
}

}  // namespace quorin
