#pragma once
// QNSegmentedPopUpButton: a pop-up button that shows two values side by side (see
// SegmentedPopUpPainter). A click anywhere on it, the values included, opens its menu below it;
// while the menu is open the control is "pop-up attached". Unlike the pointer-only original it
// takes keyboard focus by Tab, and Space or Down opens the menu. Its accessible name is the values
// it shows ("2 | 3").
//
// Background: hovered tints it black at 10 %, an attached menu at 20 %; clearing either clears the
// tint, whichever was set last decides. Main thread only.

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/SegmentedPopUpPainter.h"

class QMenu;

namespace quorin {

class QNSegmentedPopUpButton : public QWidget {
    Q_OBJECT
public:
    explicit QNSegmentedPopUpButton(QWidget* parent = nullptr);

    const QVariant& leftSegmentValue() const { return leftValue_; }
    void setLeftSegmentValue(const QVariant& value);
    const QVariant& rightSegmentValue() const { return rightValue_; }
    void setRightSegmentValue(const QVariant& value);
    SegmentVisibility segmentVisibility() const { return state_.visibility; }
    void setSegmentVisibility(SegmentVisibility visibility);
    bool isHovered() const { return hovered_; }
    void setHovered(bool hovered);
    bool isPopUpAttached() const { return popUpAttached_; }
    void setPopUpAttached(bool attached);
    bool isHighlighted() const { return state_.highlighted; }
    void setHighlighted(bool highlighted);

    // Not owned; the caller keeps it alive while set.
    QMenu* menu() const { return menu_; }
    void setMenu(QMenu* menu);
    void showMenu();

    const SegmentedPopUpState& state() const { return state_; }
    SegmentedPopUpLayout currentLayout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static QString text(const QVariant& value);
    void changed();

    QVariant leftValue_ = 5, rightValue_ = 10;
    SegmentedPopUpState state_;
    bool hovered_ = false;
    bool popUpAttached_ = false;
    QPointer<QMenu> menu_;
};

}  // namespace quorin
