#pragma once
// The list's differences strip, painted in the rows of one column: no widget per row. Each row's
// group comes from the model under kDifferencesGroupRole (a std::shared_ptr<DifferencesGroup>);
// the delegate keeps one strip per group, made when the row is first painted, so a row's choice
// outlives scrolling. Hover follows the view's mouse tracking (turned on here); tooltips come
// from helpEvent; a click on an icon selects through the strip and is announced by
// selectedDifferenceChanged. Main thread only.

#include <map>
#include <memory>

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/CompactDifferencesStrip.h"

class QAbstractItemView;

namespace quorin::app {

inline constexpr int kDifferencesGroupRole = Qt::UserRole + 0x108;

class CompactDifferencesDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Paints into `view`'s cells; watches its viewport for the pointer leaving.
    explicit CompactDifferencesDelegate(QAbstractItemView& view);

    bool shouldShowInitialSelection() const { return shouldShowInitialSelection_; }
    void setShouldShowInitialSelection(bool show) { shouldShowInitialSelection_ = show; }
    bool canResetSelection() const { return canResetSelection_; }
    void setCanResetSelection(bool can) { canResetSelection_ = can; }
    // The group whose strip sits on the yellow patch (the tip's target); none for no patch.
    void setYellowBackgroundGroup(const DifferencesGroup* group);

    // The row's strip; made (with its initial selection) on first use; null for a row without a group.
    CompactDifferencesStrip* stripAt(const QModelIndex& index) const;
    // The icons' rectangles within a cell of `cellRect`, in the viewport's coordinates.
    std::vector<QRect> iconRects(const QModelIndex& index, const QRect& cellRect) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;

signals:
    void selectedDifferenceChanged(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static std::shared_ptr<DifferencesGroup> groupAt(const QModelIndex& index);
    void setHovered(const QModelIndex& index, std::optional<int> icon);

    QPointer<QAbstractItemView> view_;
    mutable std::map<const DifferencesGroup*, std::unique_ptr<CompactDifferencesStrip>> strips_;
    QPersistentModelIndex hoveredIndex_;
    const DifferencesGroup* yellowGroup_ = nullptr;
    bool shouldShowInitialSelection_ = true;
    bool canResetSelection_ = false;
};

}  // namespace quorin::app

Q_DECLARE_METATYPE(std::shared_ptr<quorin::app::DifferencesGroup>)
