/*
 * Assembles the monitor without waiting for its engine. The crash handler's answer comes first,
 * then the engine factory runs on a background executor, and the manager receives the future of
 * that chain at once. The manager and the engine share one analytics sender.
 */
#include "DuplicatesMonitor/Sources/Manager/DuplicatesMonitorManagerBuilder.h"

#include "DuplicatesMonitor/Sources/Analytics/DuplicatesMonitorAnalyticsSenderImpl.h"
#include "DuplicatesMonitor/Sources/CrashGuard/DuplicatesMonitorCrashHandler.h"
#include "DuplicatesMonitor/Sources/Manager/QNDuplicatesMonitorServiceLocator.h"
#include "DuplicatesMonitor/Sources/Workflow/DuplicatesMonitorWorkflow.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin {

DuplicatesMonitorManagerBuilder::EngineFactory DuplicatesMonitorManagerBuilder::workflowEngineFactory() {
    return [](const std::shared_ptr<QNDuplicatesMonitorServiceLocator>& locator, const std::shared_ptr<DuplicatesMonitorAnalyticsSender>& sender) {
        return DuplicatesMonitorWorkflow::makeWorkflow(locator, sender)
            .map(dispatch::backgroundExecutor(),
                 [](const std::shared_ptr<DuplicatesMonitorWorkflow>& workflow) { return makeWorkflowMonitorEngine(workflow); });
    };
}

std::shared_ptr<QNDuplicatesMonitorManager> DuplicatesMonitorManagerBuilder::buildManager(
    std::shared_ptr<QNDuplicatesMonitorServiceLocator> serviceLocator, std::shared_ptr<QNDuplicatesMonitorSessionInfoProvider> sessionInfoProvider,
    std::shared_ptr<DuplicatesMonitorViewFactory> views, std::shared_ptr<FileManagerRevealer> revealer, EngineFactory engineFactory) {
    // An empty function stands for the default engine, so callers can leave the argument out.
    if (!engineFactory) engineFactory = workflowEngineFactory();
    auto sender = std::make_shared<DuplicatesMonitorAnalyticsSenderImpl>(serviceLocator->analyticsTracker());
    // flatMap joins the factory's own future into this one. The lambda copies the locator and the
    // sender, since both are moved into the manager below while the crash check may still be
    // pending.
    dispatch::Future<std::shared_ptr<MonitorEngine>> engine =
        serviceLocator->duplicatesMonitorCrashHandler()->hasProcessedCrash().flatMap(
            dispatch::backgroundExecutor(), [serviceLocator, sender, engineFactory = std::move(engineFactory)] {
                return engineFactory(serviceLocator, sender);
            });
    return QNDuplicatesMonitorManager::make({std::move(serviceLocator), std::move(engine), std::move(sender), std::move(sessionInfoProvider),
                                             std::move(views), std::move(revealer), nullptr});
}

}  // namespace quorin
