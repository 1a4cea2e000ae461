#pragma once
// ScanLocationCell: how the list of chosen scan locations draws a row and takes its clicks: the
// location's icon, its name below it, and while the mouse is over the row a remove button in its top
// right corner. Rows are never selected; a click on the remove button (hit-tested here, not by a
// widget per row) asks the owner to remove that row's location. The row's parts are told to
// automation as item data under the roles below (their identifiers).

#include <functional>

#include <QModelIndex>
#include <QStyledItemDelegate>

namespace quorin {

class ScanLocationCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Item data the list's model answers.
    enum Role {
        imageRole = Qt::UserRole + 1,        // QImage: the icon
        labelIdentifierRole,                 // the name label's identifier
        imageViewIdentifierRole,             // the icon's identifier
        removeButtonIdentifierRole,          // the remove button's identifier
    };
    static constexpr int kRemoveButtonSize = 20;
    static constexpr int kIconMargin = 8;

    explicit ScanLocationCell(QObject* parent = nullptr);

    // Called with the row whose remove button was clicked.
    void setRemoveAction(std::function<void(const QModelIndex&)> action) { remove_ = std::move(action); }
    // The row under the mouse (invalid: none), which shows its remove button.
    QModelIndex hoveredIndex() const { return hovered_; }
    void setHoveredIndex(const QModelIndex& index) { hovered_ = index; }

    // Where a row's parts go, in its rectangle.
    static QRect removeButtonRect(const QRect& row);
    static QRect iconRect(const QRect& row, int nameHeight);
    static QRect nameRect(const QRect& row, int nameHeight);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;

private:
    std::function<void(const QModelIndex&)> remove_;
    QPersistentModelIndex hovered_;
    QPersistentModelIndex pressed_;
};

}  // namespace quorin
