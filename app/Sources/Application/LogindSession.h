#pragma once
// The login session as the application object uses it, through systemd-logind on the system bus:
// a process activity is an "idle" inhibitor lock (Inhibit, mode "block", held as the file
// descriptor logind hands back and released by closing it), and PrepareForShutdown(true) is the
// power-off notice.
//
// Nothing here waits on the main thread: the bus is connected on a thread of its own (a bus that
// hangs holds only that thread) and the lock is asked for asynchronously. Without a bus, or before
// the connection is made, an activity holds nothing and no notice comes; a lock that arrives after
// its activity ended is released at once.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <QObject>
#include <QString>

#include "app/Sources/Application/ProcessActivity.h"

namespace quorin::app {

class LogindSession final : public QObject, public ProcessActivityProvider {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kPath = "/org/freedesktop/login1";
    static constexpr const char* kInterface = "org.freedesktop.login1.Manager";
    static constexpr const char* kWho = "Quorin 2";

    struct Options {
        // The bus logind is reached on; empty: the system bus.
        std::string busAddress;
    };

    // Starts connecting; `powerOff` runs on the main thread at each PrepareForShutdown(true).
    static std::shared_ptr<LogindSession> start(std::function<void()> powerOff, Options options = {});
    ~LogindSession() override;

    std::unique_ptr<ProcessActivity> beginActivity(const std::string& reason) override;
    // Whether the bus is connected and logind's notices are followed.
    bool isConnected() const { return connected_; }
    // Whether the attempt to reach the bus is over, whatever its outcome.
    bool hasEndedConnecting() const;

signals:
    void didConnect();

private slots:
    void prepareForShutdown(bool start);

private:
    struct Link;
    explicit LogindSession(std::function<void()> powerOff);
    // On the connecting thread: reaches the bus and follows logind's notices for the session, if it still lives.
    static void reachBus(Link& link, const QString& name, const std::string& address);

    std::function<void()> powerOff_;
    std::shared_ptr<Link> link_;
    QString connectionName_;
    std::thread connecting_;
    bool connected_ = false;
};

}  // namespace quorin::app
