#include "SpecificTools/UI/Views/QNEventsObserver.h"

#include <QCoreApplication>
#include <QWindow>

#include "SpecificTools/UI/Application/ApplicationActivity.h"

namespace quorin {

QNEventsObserver::QNEventsObserver(std::set<QEvent::Type> eventMask, ApplicationActivity* activity, QObject* parent)
    : QObject(parent), mask_(std::move(eventMask)), activity_(activity ? activity : &ApplicationActivity::shared()) {}

QNEventsObserver::~QNEventsObserver() { stopObservations(); }

void QNEventsObserver::startObservations(Callback callback) {
    stopObservations();
    if (!callback) return;
    callback_ = std::move(callback);
    QCoreApplication::instance()->installEventFilter(this);
    deactivation_ = connect(activity_, &ApplicationActivity::activeChanged, this, [this](bool active) {
        if (active || !callback_) return;
        QEvent deactivation(QEvent::ApplicationDeactivate);
        auto callback = callback_;
        callback(nullptr, deactivation);
    });
}

void QNEventsObserver::stopObservations() {
    if (!callback_) return;
    callback_ = nullptr;
    if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
    disconnect(deactivation_);
}

bool QNEventsObserver::eventFilter(QObject* watched, QEvent* event) {
    // The window system hands an event to a window first; the window's widgets (and their parents,
    // as it propagates) get copies that are not reported again.
    if (callback_ && mask_.count(event->type()) && watched->isWindowType()) {
        auto callback = callback_;  // the callback may stop or restart the observation
        callback(watched, *event);
    }
    return false;
}

}  // namespace quorin
