/*
 * Paints paths straight into the rows of an item view and finds clicked cells from the same
 * geometry. cells() turns the model's value into cells and pathLayout() places them inside
 * pathRect(); paint() and editorEvent() both repeat these steps for the row at hand, so no layout
 * is stored. Between events the delegate keeps the click count and the last right click, one of
 * each for all rows.
 */
#include "SpecificTools/UI/PathControl/CommonPathControlDelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "SpecificTools/UI/Images/FileIconCache.h"
#include "SpecificTools/UI/Views/ItemViewCellBackground.h"

namespace quorin {

CommonPathControlDelegate::CommonPathControlDelegate(int cellsRole, std::shared_ptr<FileIconCache> icons, QObject* parent)
    : QStyledItemDelegate(parent), cellsRole_(cellsRole), painter_(std::move(icons)) {}

PathComponentCells CommonPathControlDelegate::cellsFrom(const QVariant& value) {
    // The exact type is required: a value that could merely be converted, such as a QString, ends
    // in the empty result.
    if (value.canConvert<PathComponentCells>() && value.metaType() == QMetaType::fromType<PathComponentCells>()) {
        return value.value<PathComponentCells>();
    }
    if (value.metaType() == QMetaType::fromType<QByteArray>()) {
        const QByteArray bytes = value.toByteArray();
        // The bytes become the native path undecoded, and as a file: "/a/b" gives "/", "a" and
        // "b", where the first two are folders.
        return pathComponentCells(std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size()))), false);
    }
    return {};
}

QRectF CommonPathControlDelegate::pathRect(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QRectF(option.rect).adjusted(kHorizontalMargin, 0, -kHorizontalMargin, 0);
}

PathComponentsLayout CommonPathControlDelegate::pathLayout(const QStyleOptionViewItem& option, const QModelIndex& index,
                                                           const PathComponentCells& cells) const {
    return painter_.layout(cells, pathRect(option, index), option.font);
}

void CommonPathControlDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The background needs an option filled in from the model, but the path keeps the font of the
    // option passed in: editorEvent() lays out with that one, so clicks meet the cells as drawn.
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    // The path over the row as the style draws it.
    drawCellBackground(*painter, row);
    const PathComponentCells cells = this->cells(index);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    painter_.paint(*painter, pathLayout(option, index, cells), cells, option.font, text);
}

QSize CommonPathControlDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const double content = std::max(QFontMetricsF(option.font).height(), painter_.icons() ? PathComponentsPainter::kIconPoints : 0.0);
    // Without icons, a font height of 15.3 gives 16 + 6 = 22.
    return QSize(0, int(std::ceil(content)) + 6);
}

bool CommonPathControlDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Counted before any return below, so presses beside the cells or with other buttons also
    // enter the sequence.
    const int count = clicks_.count(*mouse);
    const PathComponentCells cells = this->cells(index);
    const auto hit = PathComponentsPainter::componentAt(pathLayout(option, index, cells), mouse->position());
    if (mouse->button() == Qt::RightButton) {
        if (type == QEvent::MouseButtonPress) {
            // The persistent index follows its row when the model moves rows, and turns invalid
            // when the row is removed; the cell is a copy.
            rightClicked_ = RightClick{QPersistentModelIndex(index), hit ? std::optional(cells[*hit]) : std::nullopt};
        }
        return false;
    }
    // For a double click over a cell, the first press returns false with count 1, the second
    // returns true with count 2, and the double-click event then emits.
    if (mouse->button() != Qt::LeftButton || !hit) return false;
    if (type == QEvent::MouseButtonPress) {
        // The second press of a double click over a cell is the path's: the view neither starts
        // a drag nor edits; the double-click event that follows acts.
        return count > 1;
    }
    emit doubleAction(index, cells[*hit]);
    return true;
}

}  // namespace quorin
