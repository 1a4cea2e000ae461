#pragma once
// DynamicToolbarItem: a toolbar item whose minimum and maximum size follow the size hint of the view
// it shows, so a toolbar view whose content changes gets exactly the room it needs.
//
// The view is wrapped in a container (the item's view) that fills around it without insets. Each
// time the wrapped view's size hint changes (the container's layout request), the item's minimum
// and maximum size both become that size hint, and so does the container's fixed size. Setting no
// view keeps the view there was; setting another replaces the wrapped view (the old one is
// deleted, as it is the item's). The observation ends with the item or with the container.

#include <QPointer>
#include <QWidget>
#include <QWidgetAction>

namespace quorin {

class DynamicToolbarItemContainerView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QWidget* subview() const { return subview_; }
    void setSubview(QWidget* view);

signals:
    // The wrapped view's size hint may have changed.
    void needsSizeRecalc();

protected:
    bool event(QEvent* event) override;

private:
    QPointer<QWidget> subview_;
};

class DynamicToolbarItem : public QWidgetAction {
    Q_OBJECT
public:
    explicit DynamicToolbarItem(QObject* parent = nullptr);
    ~DynamicToolbarItem() override;

    // The container; null before the first view.
    DynamicToolbarItemContainerView* view() const { return container_; }
    void setView(QWidget* view);

    QSize minSize() const { return minSize_; }
    QSize maxSize() const { return maxSize_; }

private:
    void sizeNeedsRecalc();

    QPointer<DynamicToolbarItemContainerView> container_;
    QSize minSize_, maxSize_;
};

}  // namespace quorin
