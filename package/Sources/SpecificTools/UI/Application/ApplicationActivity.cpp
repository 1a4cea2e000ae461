/*
 * Keeps one active flag and emits activeChanged when it flips; the shared instance takes the flag
 * from Qt's application state.
 */
#include "SpecificTools/UI/Application/ApplicationActivity.h"

#include <QGuiApplication>
#include <QPointer>

namespace quorin {

ApplicationActivity::ApplicationActivity(bool active, QObject* parent) : QObject(parent), active_(active) {}

ApplicationActivity& ApplicationActivity::shared() {
    // Becomes null when the application object deletes its child, so a later call makes a new
    // instance and does not return a dangling one.
    static QPointer<ApplicationActivity> instance;
    if (!instance) {
        instance = new ApplicationActivity(QGuiApplication::applicationState() == Qt::ApplicationActive, qApp);
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, instance,
                         [target = instance.data()](Qt::ApplicationState state) { target->setActive(state == Qt::ApplicationActive); });
    }
    return *instance;
}

void ApplicationActivity::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    emit activeChanged(active);
}

}  // namespace quorin
