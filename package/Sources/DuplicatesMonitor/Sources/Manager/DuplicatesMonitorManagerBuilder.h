#pragma once
// Builds the application's monitor once, at start: the monitor's analytics sender over the
// application's tracker, the engine behind the crash guard (nothing of the engine is made before
// the guard has processed the launch), and the manager over both. Main thread.

#include <chrono>
#include <functional>
#include <memory>

#include "DuplicatesMonitor/Sources/Manager/QNDuplicatesMonitorManager.h"

namespace quorin {

class DuplicatesMonitorAnalyticsSender;

namespace DuplicatesMonitorConstants {
// How long the monitor's introduction waits on the main thread before its popover.
inline constexpr std::chrono::milliseconds PopoverPresentationDelay{500};
}  // namespace DuplicatesMonitorConstants

class DuplicatesMonitorManagerBuilder {
public:
    // Makes the engine once the launch is processed (a background thread); the monitor workflow
    // over "monitor.db" unless replaced.
    using EngineFactory = std::function<dispatch::Future<std::shared_ptr<MonitorEngine>>(
        const std::shared_ptr<QNDuplicatesMonitorServiceLocator>&, const std::shared_ptr<DuplicatesMonitorAnalyticsSender>&)>;

    static std::shared_ptr<QNDuplicatesMonitorManager> buildManager(std::shared_ptr<QNDuplicatesMonitorServiceLocator> serviceLocator,
                                                                    std::shared_ptr<QNDuplicatesMonitorSessionInfoProvider> sessionInfoProvider,
                                                                    std::shared_ptr<DuplicatesMonitorViewFactory> views,
                                                                    std::shared_ptr<FileManagerRevealer> revealer,
                                                                    EngineFactory engineFactory = {});
    static EngineFactory workflowEngineFactory();
};

}  // namespace quorin
