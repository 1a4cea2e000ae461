#pragma once
// One row of a facts panel: the title view (left column), the value view (right column, the one
// a highlight surrounds), an optional accessory right of the value (a reveal button) and the view
// whose height the row takes, held weakly: while it lives the row is as high as it is, once it is
// gone the row takes its title's height. The panel owns the views once it shows the row.

#include <QPointer>
#include <QWidget>

namespace quorin {

class SpecificationsItemSection {
public:
    SpecificationsItemSection(QWidget* leftView, QWidget* rightView, QWidget* accessoryView = nullptr,
                              QWidget* heightSpecifyingView = nullptr);

    QWidget* leftView() const { return leftView_; }
    QWidget* rightView() const { return rightView_; }
    QWidget* accessoryView() const { return accessoryView_; }
    QWidget* heightView() const { return heightView_; }
    // What the row's vertical place is measured on: the height view while it lives, else the title.
    QWidget* anchorView() const { return heightView_ ? heightView_.data() : leftView_.data(); }

private:
    QPointer<QWidget> leftView_;
    QPointer<QWidget> rightView_;
    QPointer<QWidget> accessoryView_;
    QPointer<QWidget> heightView_;
};

}  // namespace quorin
