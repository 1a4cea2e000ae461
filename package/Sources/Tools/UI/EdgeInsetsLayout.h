#pragma once
// EdgeInsetsLayout: places each of its widgets on a rectangle inside the insets, either the
// container's own (embed) or a sibling's (align). Positive insets move an edge inwards, negative
// ones outwards. Left and right are the leading and trailing insets: in a right-to-left layout the
// left inset applies to the right edge.
//
// A widget aligned with a sibling that this layout also places follows the sibling's new
// rectangle when the sibling was added first; any other sibling is taken where it lies.
// Adding a widget the layout holds already replaces its placement.

#include <memory>
#include <vector>

#include <QLayout>
#include <QPointer>

namespace quorin {

struct EdgeInsets {
    int top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// `base` with its edges moved by the insets, leading and trailing following the direction.
QRect insetRect(const QRect& base, const EdgeInsets& insets, Qt::LayoutDirection direction = Qt::LeftToRight);

class EdgeInsetsLayout : public QLayout {
public:
    explicit EdgeInsetsLayout(QWidget* parent = nullptr);
    ~EdgeInsetsLayout() override;

    void embed(QWidget* widget, EdgeInsets insets = {});
    void align(QWidget* widget, QWidget* target, EdgeInsets insets = {});

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(entries_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override;

private:
    struct Entry {
        std::unique_ptr<QLayoutItem> item;
        QPointer<QWidget> target;  // null: the container
        EdgeInsets insets;
    };
    void place(QWidget* widget, QWidget* target, EdgeInsets insets);
    QSize sizeFor(QSize (QLayoutItem::*measure)() const) const;

    std::vector<Entry> entries_;
};

}  // namespace quorin
