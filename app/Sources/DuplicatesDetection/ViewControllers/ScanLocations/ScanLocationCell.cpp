/*
 * Paints a row and handles its clicks from the same rectangle functions, so the remove button is
 * hit exactly where its bounds are drawn. The hovered row is set from outside and only affects
 * painting. The pressed row is kept here between mouse events, because a removal takes a press and
 * a release on the same row's button.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/ScanLocationCell.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quorin {

ScanLocationCell::ScanLocationCell(QObject* parent) : QStyledItemDelegate(parent) {}

QRect ScanLocationCell::removeButtonRect(const QRect& row) {
    // QRect::right() is left + width - 1, hence the + 1. In a row 200 wide starting at 0, x is 199
    // - 8 - 20 + 1 = 172, so the button covers 172 to 191 and leaves the 8-px margin.
    return QRect(row.right() - kIconMargin - kRemoveButtonSize + 1, row.top() + kIconMargin, kRemoveButtonSize, kRemoveButtonSize);
}

QRect ScanLocationCell::iconRect(const QRect& row, int nameHeight) {
    // A row 120 high with a 16-px name gives a side of 120 - 16 - 16 = 88: the icon covers 8 to 95
    // and the name starts right below at 96. A row too low for both gets side 0, not a negative
    // size.
    const int side = std::max(0, row.height() - 2 * kIconMargin - nameHeight);
    return QRect(row.center().x() - side / 2, row.top() + kIconMargin, side, side);
}

QRect ScanLocationCell::nameRect(const QRect& row, int nameHeight) {
    return QRect(row.left() + kIconMargin, row.bottom() - kIconMargin - nameHeight + 1, row.width() - 2 * kIconMargin, nameHeight);
}

void ScanLocationCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect row = option.rect;
    const int nameHeight = option.fontMetrics.height();
    const QImage image = index.data(imageRole).value<QImage>();
    if (!image.isNull()) {
        const QRect box = iconRect(row, nameHeight);
        // Small images are enlarged as well as large ones reduced. A 200×100 image in an 88-px box
        // becomes 88×44, drawn 22 px below the box's top.
        QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(box.size()), Qt::KeepAspectRatio);
        painter->drawImage(QRectF(QPointF(box.center().x() - fitted.width() / 2 + 0.5, box.top() + (box.height() - fitted.height()) / 2), fitted), image);
    }
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->setPen(option.palette.color(QPalette::Text));
    const QRect text = nameRect(row, nameHeight);
    painter->drawText(text, Qt::AlignCenter, option.fontMetrics.elidedText(name, Qt::ElideMiddle, text.width()));
    // The index is persistent, so it follows its row when others are inserted or removed, and
    // turns invalid when its own row goes.
    if (hovered_.isValid() && hovered_ == index) {
        const QRectF button = removeButtonRect(row);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 140));
        painter->drawEllipse(button);
        QPen cross(Qt::white, 2, Qt::SolidLine, Qt::RoundCap);
        painter->setPen(cross);
        const QRectF inner = button.adjusted(6, 6, -6, -6);
        painter->drawLine(inner.topLeft(), inner.bottomRight());
        painter->drawLine(inner.topRight(), inner.bottomLeft());
    }
    painter->restore();
}

bool ScanLocationCell::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool onButton = removeButtonRect(option.rect).contains(mouse->position().toPoint());
    if (type == QEvent::MouseButtonPress) {
        // A press beside the button clears any earlier one, so dragging onto the button and
        // releasing there removes nothing. A double-click event does not set pressed_, so the
        // release after it removes nothing either.
        pressed_ = onButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
    } else if (type == QEvent::MouseButtonRelease) {
        const bool clicked = onButton && pressed_.isValid() && pressed_ == index && mouse->button() == Qt::LeftButton;
        // Forgotten before the callback runs, as the callback may change the rows; the next
        // removal needs a press of its own.
        pressed_ = QPersistentModelIndex();
        if (clicked && remove_) remove_(index);
    }
    // Every click is taken, so the view never selects a row.
    return true;
}

}  // namespace quorin
