#include <QApplication>

#include "SpecificTools/Sources/QNDirectoriesProvider.h"
#include "Tools/Sources/CoreData/ApplicationTermination.h"
#include "app/Sources/Application/AboutWindow.h"
#include "app/Sources/Application/ApplicationIdentity.h"
#include "app/Sources/Application/QuitSignals.h"
#include "app/Sources/Application/StandardDefaults.h"
#include "base/Sources/SystemLog.h"
#include "platform/allocator/AllocatorPolicy.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/fs/DescriptorLimit.h"

int main(int argc, char** argv) {
    // Before Qt starts any thread: an arena made earlier keeps the growth it was made with.
    for (const auto& refused : quorin::allocator::adoptAllocatorPolicy(argv)) {
        quorin::systemLog("the allocator goes on without part of its policy: %s", quorin::describe(refused).c_str());
    }
    // A scan of many locations opens many folders at once: systemd's soft limit is far below the hard one.
    quorin::fs::raiseDescriptorLimit();
    quorin::app::setProcessIdentity();
    QApplication application(argc, argv);
    quorin::app::installApplicationIdentity();
    quorin::app::installStandardDefaults();
    // The stores and state files of this edition live in its persistent-content folder.
    if (auto made = quorin::StandardDirectoriesProvider().makeContentDirectories(); !made.ok()) {
        quorin::systemLog("unable to create the content folders: %s", quorin::describe(made.error()).c_str());
    }
    // Main-executor work and the orderly quit (which saves pending changes) both ride on the Qt loop.
    quorin::dispatch::MainLoop::shared().attachToQt();
    quorin::ApplicationTermination::shared().attachToQt();
    quorin::app::quitOnTerminationSignals();
    quorin::app::AboutWindow window;
    window.show();
    return QApplication::exec();
}
