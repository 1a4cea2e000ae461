#pragma once
// QNEventsObserver: reports the application's events of the kinds in its mask to a callback, each
// once, as the window system delivers it to one of the application's windows; the event then goes
// on to its target unchanged. Events sent to other applications cannot be seen here: the
// application's going inactive (a click elsewhere activates another application) is reported in
// their place, with no receiver and an ApplicationDeactivate event.
//
// Starting again replaces the callback (one observation at a time); stopping, or destroying the
// observer, ends the reports at once. Main thread only.

#include <functional>
#include <set>

#include <QEvent>
#include <QMetaObject>
#include <QObject>

namespace quorin {

class ApplicationActivity;

class QNEventsObserver : public QObject {
public:
    // receiver: the window the event went to; null for the deactivation.
    using Callback = std::function<void(QObject* receiver, QEvent& event)>;

    explicit QNEventsObserver(std::set<QEvent::Type> eventMask, ApplicationActivity* activity = nullptr, QObject* parent = nullptr);
    ~QNEventsObserver() override;

    const std::set<QEvent::Type>& eventMask() const { return mask_; }
    void startObservations(Callback callback);
    void stopObservations();
    bool isObserving() const { return bool(callback_); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::set<QEvent::Type> mask_;
    ApplicationActivity* activity_;
    Callback callback_;
    QMetaObject::Connection deactivation_;
};

}  // namespace quorin
