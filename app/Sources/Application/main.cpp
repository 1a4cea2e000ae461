#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/FileSystemScanLocationDisplayProvider.h"
#include "SpecificTools/Sources/QNDirectoriesProvider.h"
#include "Tools/Sources/CoreData/ApplicationTermination.h"
#include "app/Sources/Application/AboutWindow.h"
#include "app/Sources/Application/ApplicationIdentity.h"
#include "app/Sources/Application/ApplicationImages.h"
#include "app/Sources/Application/LaunchArguments.h"
#include "app/Sources/Application/LogindSession.h"
#include "app/Sources/Application/QNApplication.h"
#include "app/Sources/Application/QuitSignals.h"
#include "app/Sources/Application/StandardDefaults.h"
#include "base/Sources/SystemLog.h"
#include "platform/allocator/AllocatorPolicy.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/fs/DescriptorLimit.h"

namespace {

// Until the application controller takes over: every quit is answered yes, and closing the last
// window quits (the application object no longer does that by itself).
class StandInDelegate final : public quorin::app::ApplicationDelegate {
public:
    quorin::app::TerminateReply applicationShouldTerminate(quorin::app::QNApplication&) override {
        return quorin::app::TerminateReply::now;
    }
    void applicationLastWindowClosed(quorin::app::QNApplication& application) override { application.terminate(); }
};

}  // namespace

int main(int argc, char** argv) {
    // Before Qt starts any thread: an arena made earlier keeps the growth it was made with.
    for (const auto& refused : quorin::allocator::adoptAllocatorPolicy(argv)) {
        quorin::systemLog("the allocator goes on without part of its policy: %s", quorin::describe(refused).c_str());
    }
    // A scan of many locations opens many folders at once: systemd's soft limit is far below the hard one.
    quorin::fs::raiseDescriptorLimit();
    // As given: the toolkit takes its own options out of argv when the application is made.
    quorin::app::LaunchArguments::setProcess(quorin::app::LaunchArguments::fromArgv(argc, argv));
    quorin::app::setProcessIdentity();
    quorin::app::QNApplication application(argc, argv);
    quorin::app::installApplicationIdentity();
    quorin::app::installStandardDefaults();
    // The stores and state files of this edition live in its persistent-content folder.
    if (auto made = quorin::StandardDirectoriesProvider().makeContentDirectories(); !made.ok()) {
        quorin::systemLog("unable to create the content folders: %s", quorin::describe(made.error()).c_str());
    }
    // Main-executor work and the orderly quit (which saves pending changes) both ride on the Qt loop.
    quorin::dispatch::MainLoop::shared().attachToQt();
    quorin::ApplicationTermination::shared().attachToQt();
    // The scan locations' pictures the workflow does not ship come from the window layer's images.
    quorin::ScanLocationDisplayProvider::setCurrent(
        quorin::FileSystemScanLocationDisplayProvider::makeDefault(quorin::app::workflowNamedImageLookup()));
    const auto signalRoute = quorin::app::routeTerminationSignals(application);
    // The session's idle inhibitor while a quit is answered, and its power-off notice.
    const auto session = quorin::app::LogindSession::start([&application] { application.handlePowerOffNotice(); });
    application.setActivityProvider(session);
    const auto delegate = std::make_shared<StandInDelegate>();
    application.setDelegate(delegate);
    quorin::app::AboutWindow window;
    window.show();
    return quorin::app::QNApplication::exec();
}
