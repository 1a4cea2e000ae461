/*
 * Hands enter and leave events to registered callbacks once QWidget has had its turn with them.
 * Both overrides meet in dispatch, which copies the matching handlers and calls those whose
 * context still lives. Dead entries leave the list only when handlers are added; dispatch just
 * passes over them.
 */
#include "SpecificTools/UI/Views/MouseTrackingView.h"

#include <QEnterEvent>

#include <algorithm>

#include "SpecificTools/UI/Application/ApplicationActivity.h"

namespace quorin {

std::optional<MouseTrackingEventType> mouseTrackingEventType(int rawValue) {
    if (rawValue == 0) return MouseTrackingEventType::entered;
    if (rawValue == 1) return MouseTrackingEventType::exited;
    return std::nullopt;
}

MouseTrackingView::MouseTrackingView(QWidget* parent, ApplicationActivity* activity)
    : QWidget(parent), activity_(activity ? activity : &ApplicationActivity::shared()) {}

void MouseTrackingView::addEventHandlers(std::vector<MouseTrackingEventHandler> handlers) {
    // Handlers of contexts that are gone are dropped here, so the list does not grow with them.
    handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(), [](const auto& h) { return !h.context; }), handlers_.end());
    for (auto& handler : handlers) {
        // dispatch calls the callback unchecked, so an empty one must not get in.
        if (handler.context && handler.callback) handlers_.push_back(std::move(handler));
    }
}

void MouseTrackingView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    dispatch(MouseTrackingEventType::entered, *event);
}

void MouseTrackingView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    dispatch(MouseTrackingEventType::exited, *event);
}

void MouseTrackingView::dispatch(MouseTrackingEventType type, QEvent& event) {
    // Events are dropped here, not queued, so a handler can see an exit without the entry before
    // it.
    if (!activity_->isActive()) return;
    // Copies keep the running callback alive if a handler calls addEventHandlers, which may erase
    // from or reallocate handlers_.
    std::vector<MouseTrackingEventHandler> picked;
    for (const auto& handler : handlers_) {
        if (handler.type == type) picked.push_back(handler);
    }
    QPointer<MouseTrackingView> self(this);
    for (auto& handler : picked) {
        // A handler may destroy a later handler's context, or the view.
        if (!self) return;
        if (handler.context) handler.callback(*this, event);
    }
}

}  // namespace quorin
