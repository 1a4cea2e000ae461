#include <QApplication>

#include "Tools/Sources/CoreData/ApplicationTermination.h"
#include "app/Sources/Application/AboutWindow.h"
#include "app/Sources/Application/ApplicationIdentity.h"
#include "app/Sources/Application/QuitSignals.h"
#include "app/Sources/Application/StandardDefaults.h"
#include "platform/dispatch/MainLoop.h"

int main(int argc, char** argv) {
    quorin::app::setProcessIdentity();
    QApplication application(argc, argv);
    quorin::app::installApplicationIdentity();
    quorin::app::installStandardDefaults();
    // Main-executor work and the orderly quit (which saves pending changes) both ride on the Qt loop.
    quorin::dispatch::MainLoop::shared().attachToQt();
    quorin::ApplicationTermination::shared().attachToQt();
    quorin::app::quitOnTerminationSignals();
    quorin::app::AboutWindow window;
    window.show();
    return QApplication::exec();
}
