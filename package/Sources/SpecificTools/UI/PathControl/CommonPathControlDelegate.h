#pragma once
// CommonPathControlDelegate: a path painted in the rows of a list, answering the mouse as the path
// control widget does, with no widget per row. The model gives each row's path under `cellsRole`,
// as PathComponentCells or as the bytes of a file's location (QByteArray). In editorEvent:
// - a press with click count 1 is the view's (it selects the row) and nothing starts;
// - a double click over a cell sends doubleAction with the row and the cell, and the view sees it
//   no more; beside the cells it stays the view's;
// - a right press records the row and the cell under it (none beside the cells) as
//   rightClickedPathComponentCell and stays the view's, whose context menu follows.
// paint() and editorEvent() take the path's rectangle from pathRect() and its cells' places from
// the one PathComponentsPainter layout. Subclasses (the results browser's row delegates) place the
// path within their own row layout by overriding pathRect().
// Assistive technology reads a row from its model: the model answers Qt::AccessibleTextRole with
// displayedPath() of the row's cells, the name the path control widget gives itself.

#include <memory>
#include <optional>

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include "SpecificTools/UI/PathControl/PathClickCount.h"
#include "SpecificTools/UI/PathControl/PathComponentCell.h"
#include "SpecificTools/UI/PathControl/PathComponentsPainter.h"

namespace quorin {

class FileIconCache;

class CommonPathControlDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHorizontalMargin = 4;

    explicit CommonPathControlDelegate(int cellsRole, std::shared_ptr<FileIconCache> icons = nullptr, QObject* parent = nullptr);

    int cellsRole() const { return cellsRole_; }
    const PathComponentsPainter& painter() const { return painter_; }

    static PathComponentCells cellsFrom(const QVariant& value);
    PathComponentCells cells(const QModelIndex& index) const { return cellsFrom(index.data(cellsRole_)); }
    // Where the path lies in a row: the row inside the horizontal margins.
    virtual QRectF pathRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    PathComponentsLayout pathLayout(const QStyleOptionViewItem& option, const QModelIndex& index, const PathComponentCells& cells) const;

    struct RightClick {
        QPersistentModelIndex index;
        std::optional<PathComponentCell> cell;
    };
    const std::optional<RightClick>& rightClickedPathComponentCell() const { return rightClicked_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // As high as the font or an icon needs; the width is the view's.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;

signals:
    void doubleAction(const QModelIndex& index, const quorin::PathComponentCell& cell);

private:
    int cellsRole_;
    PathComponentsPainter painter_;
    PathClickCount clicks_;
    std::optional<RightClick> rightClicked_;
};

}  // namespace quorin
