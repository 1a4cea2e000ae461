#pragma once
// QNPopover: a bubble with an arrow, shown beside a rectangle of an anchor view (PopoverPlacement.h)
// and kept on the anchor's screen. It tells willShow and didShow around showing, willClose and
// didClose around closing, each once per showing, however it closes.
//
// How it closes by itself:
// - transient: a parented popup (Qt::Popup): a click outside it, Escape, or the application going
//   inactive;
// - semitransient: a click elsewhere in the anchor's window, or Escape; other windows and other
//   applications may be used while it is shown;
// - applicationDefined: only when told (close()), or by Escape.

#include <QPointer>
#include <QWidget>

#include "SpecificTools/UI/Popover/PopoverPlacement.h"

namespace quorin {

class ApplicationActivity;
class QNEventsObserver;

enum class PopoverBehavior { applicationDefined, transient, semitransient };

class QNPopover : public QWidget {
    Q_OBJECT
public:
    explicit QNPopover(QWidget* parent, PopoverBehavior behavior = PopoverBehavior::transient, ApplicationActivity* activity = nullptr);
    ~QNPopover() override;

    PopoverBehavior behavior() const { return behavior_; }
    // Shown inside the bubble, sized to the content size.
    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const { return content_; }
    void setContentSize(const QSize& size);
    QSize contentSize() const { return contentSize_; }
    void setBackgroundColor(const QColor& color);

    void showRelativeTo(QWidget& anchor, const QRect& rectInAnchor, PopoverEdge preferredEdge);
    bool isShown() const { return state_ == State::shown; }
    const PopoverPlacement& placement() const { return placement_; }
    // The arrow's tip in screen coordinates.
    QPoint arrowTipOnScreen() const { return placement_.frame.topLeft() + placement_.arrowTip; }
    // The bubble's outline (arrow included) in the popover's coordinates.
    QPainterPath outline() const;

signals:
    void willShow();
    void didShow();
    void willClose();
    void didClose();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class State { closed, shown, closing };
    void layoutContent();
    void announceClosing();

    PopoverBehavior behavior_;
    ApplicationActivity* activity_;
    QPointer<QWidget> content_;
    QSize contentSize_{200, 100};
    QColor background_;
    PopoverPlacement placement_{};
    State state_ = State::closed;
    QPointer<QWidget> anchorWindow_;
    QNEventsObserver* clicks_ = nullptr;
};

}  // namespace quorin
