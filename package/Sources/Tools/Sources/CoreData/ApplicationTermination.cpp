/*
 * Keeps a mutex-guarded list of weak references to callbacks and runs the live ones on a post; the
 * token from observe() is the callback's only owner.
 */
#include "Tools/Sources/CoreData/ApplicationTermination.h"

#include <QtCore/QCoreApplication>

namespace quorin {

ApplicationTermination& ApplicationTermination::shared() {
    static ApplicationTermination instance;
    return instance;
}

std::shared_ptr<void> ApplicationTermination::observe(std::function<void()> observer) {
    auto shared = std::make_shared<std::function<void()>>(std::move(observer));
    std::lock_guard lock(mutex_);
    // Dead entries leave the list here, on the next registration; post() merely skips them.
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    observers_.push_back(shared);
    return shared;
}

void ApplicationTermination::post() {
    std::vector<std::weak_ptr<std::function<void()>>> observers;
    {
        std::lock_guard lock(mutex_);
        // Calling from a copy, outside the lock, lets an observer call observe() without
        // deadlocking.
        observers = observers_;
    }
    for (const auto& weak : observers) {
        if (auto observer = weak.lock()) (*observer)();
    }
}

void ApplicationTermination::attachToQt() {
    if (auto* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { post(); });
    }
}

}  // namespace quorin
