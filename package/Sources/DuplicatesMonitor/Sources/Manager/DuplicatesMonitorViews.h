#pragma once
// What the monitor's manager and presenters need of the monitor's windows, without depending on
// them: the popover (shown, hidden, toggled, and whether it is up), an error shown on it, the
// status item, the notifications and the debug window. The window layer adopts them; holders keep
// each weakly, and a call to one that is gone is skipped. Main thread only.
//
// kv: "isPresented" of the popover (read-only), told on the main thread that changes it.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "DuplicatesMonitor/Sources/Analytics/EventSource.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "platform/error/Error.h"
#include "platform/kv/Object.h"

namespace quorin {

class MonitorEngine;

class DuplicatesMonitorMainWindowManager : public kv::Object {
public:
    static constexpr const char* kIsPresentedKey = "isPresented";
    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    virtual bool isPresented() const = 0;
    virtual void show(EventSource source) = 0;
    virtual void hide() = 0;
    // Closes the popover when it is up, else opens it for `source`.
    virtual void toggleWindow(EventSource source);
};

class DuplicatesMonitorErrorPresenter {
public:
    virtual ~DuplicatesMonitorErrorPresenter() = default;
    virtual void presentError(const Error& error) = 0;
};

// The monitor's icon in the panel.
class DuplicatesMonitorStatusItemManager {
public:
    // Forced states of the icon; anything else shows the default.
    enum class State : std::uint8_t { standard = 0, busy = 1, badge = 2 };

    virtual ~DuplicatesMonitorStatusItemManager() = default;
    // Visible again: the icon first shows what the engine is doing (busy without one).
    virtual void setVisible(bool visible) = 0;
    virtual void setState(State state) = 0;
    virtual std::shared_ptr<DuplicatesMonitorMainWindowManager> mainWindowManager() const = 0;
    virtual void setMainWindowManager(std::weak_ptr<DuplicatesMonitorMainWindowManager> manager) = 0;
};

class DuplicatesMonitorNotificationManager {
public:
    virtual ~DuplicatesMonitorNotificationManager() = default;
    // Watches the engine's findings; notifications wait while the popover is up.
    virtual void startObserving(const std::shared_ptr<MonitorEngine>& engine) = 0;
    virtual void stopObserving() = 0;
    virtual void announceAddedLocations(const std::vector<ScanLocationPtr>& locations) = 0;
};

class DuplicatesMonitorDebugWindow {
public:
    virtual ~DuplicatesMonitorDebugWindow() = default;
    virtual void show() = 0;
};

// Makes the windows on first use (main thread).
class DuplicatesMonitorViewFactory {
public:
    virtual ~DuplicatesMonitorViewFactory() = default;
    virtual std::shared_ptr<DuplicatesMonitorStatusItemManager> makeStatusItemManager() = 0;
    virtual std::shared_ptr<DuplicatesMonitorMainWindowManager> makeMainWindowManager(
        std::weak_ptr<DuplicatesMonitorErrorPresenter> errorPresenter) = 0;
    virtual std::shared_ptr<DuplicatesMonitorNotificationManager> makeNotificationManager(
        std::weak_ptr<DuplicatesMonitorMainWindowManager> mainWindowManager) = 0;
    virtual std::shared_ptr<DuplicatesMonitorDebugWindow> makeDebugWindow(const std::shared_ptr<MonitorEngine>& engine) = 0;
};

// A weak reference whose calls are skipped once the object is gone.
template <typename T>
class WeakHolder {
public:
    WeakHolder() = default;
    WeakHolder(std::weak_ptr<T> object) : object_(std::move(object)) {}  // NOLINT: a holder stands for its object
    template <typename F>
    bool ifPresent(F&& call) const {
        auto object = object_.lock();
        if (!object) return false;
        std::forward<F>(call)(*object);
        return true;
    }
    std::shared_ptr<T> lock() const { return object_.lock(); }

private:
    std::weak_ptr<T> object_;
};

}  // namespace quorin
