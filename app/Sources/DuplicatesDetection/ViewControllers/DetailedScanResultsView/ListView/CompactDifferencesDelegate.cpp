/*
 * Draws a differences strip into each cell whose index carries a group, and turns pointer events
 * on the view into hover, tooltips and selection. Strips are created by stripAt and kept per
 * group, so painting, measuring and hit testing work on the same state. Hover comes through the
 * viewport's event filter, clicks through editorEvent and tooltips through helpEvent, each testing
 * the point against the icon rectangles of the cell. The initial-selection and reset settings are
 * copied into a strip when it is made, so they have to be set before the view first asks for a
 * row's size or paints it.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/CompactDifferencesDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "SpecificTools/UI/Views/ItemViewCellBackground.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/DifferenceMetaInfo.h"

namespace quorin::app {

CompactDifferencesDelegate::CompactDifferencesDelegate(QAbstractItemView& view) : QStyledItemDelegate(&view), view_(&view) {
    // Without tracking, move events arrive only while a button is held, and hover would not follow
    // the pointer. The view owns the delegate as its parent; view_ is a QPointer, hence the tests
    // before it is used.
    view.setMouseTracking(true);
    view.viewport()->installEventFilter(this);
}

std::shared_ptr<DifferencesGroup> CompactDifferencesDelegate::groupAt(const QModelIndex& index) {
    return index.data(kDifferencesGroupRole).value<std::shared_ptr<DifferencesGroup>>();
}

// The pointer is kept only for comparing addresses and is never dereferenced here. Existing strips
// are updated now, and a strip made later compares itself with yellowGroup_ in stripAt. Null
// matches no strip, since rows without a group get none.
void CompactDifferencesDelegate::setYellowBackgroundGroup(const DifferencesGroup* group) {
    yellowGroup_ = group;
    for (auto& [key, strip] : strips_) strip->setShowYellowBackground(key == group);
    if (view_) view_->viewport()->update();
}

CompactDifferencesStrip* CompactDifferencesDelegate::stripAt(const QModelIndex& index) const {
    auto group = groupAt(index);
    if (!group) return nullptr;
    // The lookup inserts an empty slot for a new group, filled just below. Entries are not
    // removed, so a strip and the group it holds last as long as the delegate. The map is mutable
    // because the const paint and sizeHint may be the first to need a strip.
    auto& strip = strips_[group.get()];
    // A strip holds its group, so the key cannot come back as another group's; the model hands
    // out one object per group.
    if (!strip) {
        strip = std::make_unique<CompactDifferencesStrip>();
        strip->setShouldShowInitialSelection(shouldShowInitialSelection_);
        strip->setCanResetSelection(canResetSelection_);
        strip->setShowYellowBackground(group.get() == yellowGroup_);
        // Comes last: setEquivalence reads the initial-selection setting to decide whether the
        // group's stored difference is drawn selected, and the move empties group, which the line
        // above still compares.
        strip->setEquivalence(std::move(group));
    }
    return strip.get();
}

std::vector<QRect> CompactDifferencesDelegate::iconRects(const QModelIndex& index, const QRect& cellRect) const {
    const auto* strip = stripAt(index);
    return strip ? strip->iconRects(cellRect) : std::vector<QRect>();
}

void CompactDifferencesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The background goes down first, so that the yellow patch and the icons lie on top of it.
    drawCellBackground(*painter, cell);
    if (const auto* strip = stripAt(index)) strip->paint(*painter, option.rect, option.state.testFlag(QStyle::State_Selected));
}

// For three differences this is 3 * 26 = 78 by 20, whereas the widget form asks for 34 per icon.
QSize CompactDifferencesDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* strip = stripAt(index);
    if (!strip) return QStyledItemDelegate::sizeHint(option, index);
    // The narrowest the icons go: a wider column spreads them, a narrower one never scrolls for them.
    return {static_cast<int>(strip->differences().size()) * CompactDifferencesStrip::kMinimumIconWidth, CompactDifferencesStrip::kImageSide + 4};
}

// Only one row has a hovered icon at a time, so the previous row's strip is cleared before the new
// one is set. setHoveredIndex reports whether anything changed, so moves within one icon repaint
// nothing. hoveredIndex_ is persistent and keeps to its row when the model inserts or moves rows;
// if the row is removed it turns invalid and is skipped.
void CompactDifferencesDelegate::setHovered(const QModelIndex& index, std::optional<int> icon) {
    if (hoveredIndex_.isValid() && hoveredIndex_ != index) {
        if (auto* previous = stripAt(hoveredIndex_); previous && previous->setHoveredIndex(std::nullopt) && view_)
            view_->viewport()->update(view_->visualRect(hoveredIndex_));
    }
    hoveredIndex_ = index;
    if (auto* strip = index.isValid() ? stripAt(index) : nullptr; strip && strip->setHoveredIndex(icon) && view_)
        view_->viewport()->update(view_->visualRect(index));
}

bool CompactDifferencesDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) {
    auto* strip = stripAt(index);
    if (!strip) return QStyledItemDelegate::editorEvent(event, model, option, index);
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons, and releases beside the icons, are reported as not handled and leave the
        // selection alone.
        if (mouse->button() != Qt::LeftButton) return false;
        const auto icon = strip->iconAt(option.rect, mouse->position().toPoint());
        if (!icon) return false;
        strip->click(*icon);
        if (view_) view_->viewport()->update(option.rect);
        // Sent after the click has been applied, so a listener can read the new choice from
        // stripAt(index).
        emit selectedDifferenceChanged(index);
        return true;
    }
    default:
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
}

bool CompactDifferencesDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) {
    const auto* strip = stripAt(index);
    if (!strip || event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto icon = strip->iconAt(option.rect, event->pos());
    // Over the empty part of the cell, a tooltip left from an icon is taken down, and the event
    // counts as handled.
    if (!icon) {
        QToolTip::hideText();
        return true;
    }
    // iconAt searched this same list of rectangles, so the index is in range. Passing the
    // rectangle to showText makes the tooltip vanish once the pointer leaves that icon.
    const QRect rect = strip->iconRects(option.rect)[static_cast<std::size_t>(*icon)];
    QToolTip::showText(event->globalPos(), differenceDisplayTitle(strip->differences()[static_cast<std::size_t>(*icon)]), view, rect);
    return true;
}

// Moves are watched on the viewport rather than in editorEvent: a move over another column or
// over a row without a group must end the hover too.
bool CompactDifferencesDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Leave) setHovered(QModelIndex(), std::nullopt);
    if (event->type() == QEvent::MouseMove && view_) {
        const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = view_->indexAt(point);
        // The delegate may serve only one column, so a cell drawn by another delegate counts as
        // having no strip, even if its model data holds a group.
        auto* strip = index.isValid() && view_->itemDelegateForIndex(index) == this ? stripAt(index) : nullptr;
        if (strip) setHovered(index, strip->iconAt(view_->visualRect(index), point));
        else setHovered(QModelIndex(), std::nullopt);
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

}  // namespace quorin::app
