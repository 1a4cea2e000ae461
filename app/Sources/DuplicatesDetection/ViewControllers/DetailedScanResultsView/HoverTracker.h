#pragma once
// Rows whose extra controls (a copy's reveal button) show only while the pointer is over the row
// or while the row is selected.
//
// HoverableCell: the cell widget of a row (the item view's index widget of column 0) that knows
// which of its children are hover parts. Hidden parts take no width (a layout skips hidden
// widgets). Assistive technology can show them (action "ShowAlternateUI") and hide them again
// ("ShowDefaultUI").
//
// HoverTracker: decides, for one item view, which cell shows its hover parts:
// - the hovered cell changes only over a row with hover parts, or over no row: passing over a row
//   whose cell has none (a group row) keeps the previous cell showing;
// - the selected row's cell (the current row when it is selected, else the last selected one)
//   keeps its parts shown, also when the pointer leaves the view;
// - the pointer counts only in the active window: leaving it, or the window going inactive, is
//   as the pointer leaving the view.
// Moves are watched through the application's event filters, as a move over a cell's child
// stops at that child. Only column 0 is looked at. Cells are held weakly: a cell deleted with its row is forgotten.
// Main thread only.

#include <vector>

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class QAbstractItemView;
class QItemSelectionModel;

namespace quorin::app {

// The row that counts as the selected one, at column 0: the current row when it is selected,
// else the last selected row; invalid without a selection.
QModelIndex selectedRowOf(const QItemSelectionModel* selection);

class HoverableCell : public QWidget {
    Q_OBJECT
public:
    explicit HoverableCell(QWidget* parent = nullptr);

    std::vector<QWidget*> hoverableViews() const;
    // The new parts start hidden.
    void setHoverableViews(const std::vector<QWidget*>& views);
    void showHoverableViews();
    void hideHoverableViews();
    // Whether any hover part is showing.
    bool isAlternateUIVisible() const;

    // As assistive technology asks; both answer true.
    bool performShowAlternateUI();
    bool performShowDefaultUI();

private:
    std::vector<QPointer<QWidget>> hoverableViews_;
};

class HoverTracker final : public QObject {
    Q_OBJECT
public:
    explicit HoverTracker(QAbstractItemView& view);
    ~HoverTracker() override;

    HoverableCell* cellUnderMouse() const { return qobject_cast<HoverableCell*>(cellUnderMouse_.data()); }
    HoverableCell* selectedCell() const { return qobject_cast<HoverableCell*>(selectedCell_.data()); }

    // `point` in the viewport's coordinates.
    void updateCellUnderMouse(QPoint point);
    void updateSelectedCell();
    void mouseExited();
    // Follows the view's selection model anew (after the view was given another one).
    void trackSelectionModel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCellUnderMouse(HoverableCell* cell);
    void setSelectedCell(HoverableCell* cell);
    HoverableCell* cellOfRow(const QModelIndex& index) const;
    void updateAtPointer();

    // Looked up by its meta-object, so a view being destroyed (already a plain widget) counts as gone.
    QAbstractItemView* view() const;
    QPointer<QWidget> viewWidget_;
    QPointer<QItemSelectionModel> selectionModel_;
    std::vector<QMetaObject::Connection> selectionConnections_;
    QPointer<QWidget> cellUnderMouse_;  // HoverableCells, held as widgets for the reason above
    QPointer<QWidget> selectedCell_;
};

}  // namespace quorin::app
