#pragma once
// The application's side of the hand-over with the menu launcher on the session bus. The launcher
// runs when its name, "<base identifier>.LoginItem", has an owner; it is told to quit with one
// asynchronous call of TerminateLoginItem(<base identifier>) on "/<base identifier as a
// path>/LoginItem", interface "<base identifier>.LoginItem". The call is sent only from the
// connection that owns the application's own name (the base identifier), so the launcher can tell
// it from any other caller on the bus. Without a session bus there is no launcher to find.
//
// The two questions to the bus (does the launcher's name have an owner, who owns the application's)
// are asked while the process starts, on the main thread: each waits at most kBusCallTimeout, and
// a bus that does not answer by then counts as no launcher (with a log line).

#include <chrono>
#include <string>

#include <QDBusConnection>

#include "SpecificTools/Sources/Logging/LoggingObject.h"

namespace quorin {

class LauncherHandOver {
public:
    virtual ~LauncherHandOver() = default;
    virtual bool isLauncherRunning() = 0;
    // Tells a running launcher to quit; does not wait for it.
    virtual void terminateLauncher() = 0;
};

class DBusLauncherHandOver final : public LauncherHandOver, private LoggingObject {
public:
    static constexpr const char* kTerminateMethod = "TerminateLoginItem";
    static constexpr std::chrono::milliseconds kBusCallTimeout{500};

    // `baseIdentifier` empty: there is no launcher to find.
    DBusLauncherHandOver(QDBusConnection connection, std::string baseIdentifier);

    bool isLauncherRunning() override;
    void terminateLauncher() override;

    static QString launcherBusName(const std::string& baseIdentifier);
    static QString launcherObjectPath(const std::string& baseIdentifier);
    static QString launcherInterface(const std::string& baseIdentifier);

private:
    std::string logAuthor() const override { return "LoginItemService"; }
    bool ownsApplicationName();

    QDBusConnection connection_;
    std::string baseIdentifier_;
};

}  // namespace quorin
