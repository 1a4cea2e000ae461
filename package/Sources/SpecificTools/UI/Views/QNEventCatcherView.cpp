#include "SpecificTools/UI/Views/QNEventCatcherView.h"

#include <QEvent>

namespace quorin {

QNEventCatcherView::QNEventCatcherView(QWidget* parent) : QNView(parent) {
    // Moves without a button reach a view only while it tracks the mouse; otherwise they go on
    // to a tracking view beneath.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

bool QNEventCatcherView::catches(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::TabletEnterProximity:
        case QEvent::TabletLeaveProximity:
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::HoverMove:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::ContextMenu:
        case QEvent::ToolTip: return true;
        default: return false;
    }
}

bool QNEventCatcherView::event(QEvent* event) {
    if (catches(event->type())) {
        event->accept();
        return true;
    }
    return QNView::event(event);
}

}  // namespace quorin
