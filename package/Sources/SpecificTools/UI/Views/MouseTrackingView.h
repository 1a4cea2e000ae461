#pragma once
// MouseTrackingView: tells registered handlers when the mouse enters or leaves the view. Handlers
// run in the order they were added, those of the event's kind picked first (one added during a
// dispatch waits for the next event). Each handler carries a context object: once the context is
// destroyed its handler is never called (a handler given no context is not added). Nothing is
// called while the application is inactive. A subclass that overrides enterEvent or leaveEvent
// and calls this class's keeps the handlers working.

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

namespace quorin {

class ApplicationActivity;
class MouseTrackingView;

enum class MouseTrackingEventType { entered = 0, exited = 1 };
std::optional<MouseTrackingEventType> mouseTrackingEventType(int rawValue);

struct MouseTrackingEventHandler {
    using Callback = std::function<void(MouseTrackingView& view, QEvent& event)>;
    MouseTrackingEventHandler(MouseTrackingEventType type, QObject* context, Callback callback)
        : type(type), context(context), callback(std::move(callback)) {}

    MouseTrackingEventType type;
    QPointer<QObject> context;
    Callback callback;
};

class MouseTrackingView : public QWidget {
    Q_OBJECT
public:
    explicit MouseTrackingView(QWidget* parent = nullptr, ApplicationActivity* activity = nullptr);

    void addEventHandlers(std::vector<MouseTrackingEventHandler> handlers);
    std::size_t handlerCount() const { return handlers_.size(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void dispatch(MouseTrackingEventType type, QEvent& event);

    ApplicationActivity* activity_;
    std::vector<MouseTrackingEventHandler> handlers_;
};

}  // namespace quorin
