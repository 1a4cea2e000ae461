/*
 * Gives a container widget the height of all rows of a table it points to but does not own.
 * Setting the table connects the row signals of its current model to invalidate(), which asks the
 * surrounding layout to read sizeHint() again, and that recomputes the height from the live row
 * heights. The accessibility class at the top reads the same row count to hide the children of an
 * empty table.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNTableViewHuggingView.h"

#include <cmath>

#include <QAccessibleWidget>
#include <QTableView>

#include "SpecificTools/UI/Accessibility/LeafAccessibleWidget.h"

namespace quorin {

namespace {

class HuggingAccessible final : public QAccessibleWidget {
public:
    explicit HuggingAccessible(QNTableViewHuggingView* view) : QAccessibleWidget(view, QAccessible::Grouping), view_(view) {}

    int childCount() const override { return view_->rowCount() == 0 ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override { return view_->rowCount() == 0 ? nullptr : QAccessibleWidget::child(index); }
    QAccessibleInterface* childAt(int x, int y) const override { return view_->rowCount() == 0 ? nullptr : QAccessibleWidget::childAt(x, y); }

private:
    QNTableViewHuggingView* view_;
};

}  // namespace

QNTableViewHuggingView::QNTableViewHuggingView(std::shared_ptr<layers::Animator> animator, QWidget* parent)
    : QNLayerUpdatingView(std::move(animator), layers::HostFlipping::Flipped, parent) {
    installViewAccessibleFactory<QNTableViewHuggingView, HuggingAccessible>();
    // The fixed vertical policy makes the hinted height binding, so a layout neither stretches nor
    // squeezes the rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void QNTableViewHuggingView::setTableViewToHug(QTableView* table) {
    // Drops the old model's signals while table_ still names the old table; afterwards that model
    // could no longer be reached from here.
    if (table_ && table_->model()) disconnect(table_->model(), nullptr, this, nullptr);
    table_ = table;
    if (table && table->model()) {
        QAbstractItemModel* model = table->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, &QNTableViewHuggingView::invalidate);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &QNTableViewHuggingView::invalidate);
        connect(model, &QAbstractItemModel::modelReset, this, &QNTableViewHuggingView::invalidate);
        connect(model, &QAbstractItemModel::layoutChanged, this, &QNTableViewHuggingView::invalidate);
    }
    invalidate();
}

void QNTableViewHuggingView::setIntercellSpacingHeight(double spacing) {
    spacing_ = spacing;
    invalidate();
}

int QNTableViewHuggingView::rowCount() const { return table_ && table_->model() ? table_->model()->rowCount() : 0; }

QSize QNTableViewHuggingView::intrinsicSize() const {
    const int rows = rowCount();
    double rowsHeight = 0;
    for (int row = 0; row < rows; ++row) rowsHeight += table_->rowHeight(row);
    if (rowsHeight == 0) rowsHeight = 2;
    // Three rows of 24 with a spacing of 2 give 72 + 6 = 78; no rows give 0 + 2 = 2. Rounding up
    // keeps a fractional height from cutting the last row.
    const double height = rows * spacing_ + rowsHeight;
    return QSize(width() == 0 ? 2 : width(), int(std::ceil(height)));
}

void QNTableViewHuggingView::invalidate() { updateGeometry(); }

}  // namespace quorin
