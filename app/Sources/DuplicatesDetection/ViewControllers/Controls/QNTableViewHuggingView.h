#pragma once
// QNTableViewHuggingView: a container as tall as the table it hugs shows all its rows: the sum of
// the rows' heights (2 when that is 0, so an empty table keeps a sliver) plus the spacing under
// each row. Its width is its own, 2 until it has been laid out. While the table has no rows, the
// view answers no accessible children. Call invalidate() when rows come, go or change height (it
// follows the model's row signals by itself).

#include <QPointer>
#include <QTableView>

#include "SpecificTools/UI/Views/QNLayerUpdatingView.h"

namespace quorin {

class QNTableViewHuggingView : public QNLayerUpdatingView {
    Q_OBJECT
public:
    explicit QNTableViewHuggingView(std::shared_ptr<layers::Animator> animator, QWidget* parent = nullptr);

    QTableView* tableViewToHug() const { return table_; }
    void setTableViewToHug(QTableView* table);
    // The gap under every row.
    double intercellSpacingHeight() const { return spacing_; }
    void setIntercellSpacingHeight(double spacing);

    int rowCount() const;
    QSize intrinsicSize() const;
    QSize sizeHint() const override { return intrinsicSize(); }
    void invalidate();

private:
    QPointer<QTableView> table_;
    double spacing_ = 0;
};

}  // namespace quorin
