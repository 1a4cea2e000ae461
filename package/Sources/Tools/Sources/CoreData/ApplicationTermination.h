#pragma once
// The application's orderly quit, announced once to whoever must finish work before the process
// ends (pending saves). The application posts it when it quits — the quit command, the session
// manager's quit and SIGTERM/SIGINT/SIGHUP all end in QCoreApplication::aboutToQuit, which
// attachToQt() forwards. Observers run synchronously, on the posting (main) thread.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quorin {

class ApplicationTermination {
public:
    static ApplicationTermination& shared();

    // The observer stays registered while the returned token lives.
    [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> observer);
    void post();
    // Posts when the QCoreApplication emits aboutToQuit (call on the main thread, after creating it).
    void attachToQt();

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<std::function<void()>>> observers_;
};

}  // namespace quorin
