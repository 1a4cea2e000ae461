#pragma once
// ListOutlineView: the results list's tree of groups and copies, with hover tracking
// (HoverTracker) and keyboard, double-click and scrolling rules of its own:
// - Space with a selected row goes to that row's cell (column 0) and nowhere else: a copy's cell
//   toggles the copy, a group's cell ignores it; with no selected row the tree handles it;
// - every other key goes first to the navigation delegate, and to the tree only when the delegate
//   does not take it;
// - a double click opens or closes the row under the pointer (animated) and does nothing else;
//   over no row it does nothing;
// - while isScrollingToVisibleAllowed is false, nothing scrolls a row into view: neither a caller
//   nor the tree itself (a new current row, keyboard moves).

#include <QPointer>
#include <QTreeView>

class QKeyEvent;

namespace quorin::app {

class HoverTracker;

class NavigatableTableViewDelegate {
public:
    virtual ~NavigatableTableViewDelegate() = default;
    // True: the key was handled.
    virtual bool handleKeyDownWithEvent(QKeyEvent& event, QAbstractItemView& view) = 0;
};

class ListOutlineView final : public QTreeView {
    Q_OBJECT
    Q_PROPERTY(bool isScrollingToVisibleAllowed READ isScrollingToVisibleAllowed WRITE setIsScrollingToVisibleAllowed)
public:
    explicit ListOutlineView(QWidget* parent = nullptr);

    HoverTracker& hoverTracker() { return *hoverTracker_; }

    // Held weakly; a QObject that also adopts NavigatableTableViewDelegate.
    QObject* navigationDelegate() const { return navigationDelegate_; }
    void setNavigationDelegate(QObject* delegate) { navigationDelegate_ = delegate; }
    bool isScrollingToVisibleAllowed() const { return isScrollingToVisibleAllowed_; }
    void setIsScrollingToVisibleAllowed(bool allowed) { isScrollingToVisibleAllowed_ = allowed; }

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void setSelectionModel(QItemSelectionModel* selectionModel) override;

    // The row a selected-row key goes to: the current row when selected, else the last selected.
    QModelIndex selectedRow() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    HoverTracker* hoverTracker_ = nullptr;
    QPointer<QObject> navigationDelegate_;
    bool isScrollingToVisibleAllowed_ = true;
    bool routingToCell_ = false;
};

}  // namespace quorin::app
