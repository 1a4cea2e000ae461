#pragma once
// For delegates that paint a cell's content themselves: the row behind the cell (background,
// selection, focus) as the view's style draws it, without the item's own text and icon.

#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace quorin {

// `cell`: the option after the delegate's initStyleOption.
inline void drawCellBackground(QPainter& painter, QStyleOptionViewItem cell) {
    cell.text.clear();
    cell.icon = QIcon();
    const QWidget* widget = cell.widget;
    (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &cell, &painter, widget);
}

}  // namespace quorin
