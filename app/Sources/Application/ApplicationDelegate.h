#pragma once
// What the application object asks and tells its delegate, the application controller: whether
// the application may end, that it ends, that it became or stopped being the active application,
// that its last window closed (the application does not quit by itself; the delegate decides) and
// which files the desktop asked it to open. Main thread only.

#include <filesystem>
#include <vector>

namespace quorin::app {

class QNApplication;

enum class TerminateReply {
    now,     // end the application
    cancel,  // keep running
    later,   // the delegate answers through QNApplication::replyToApplicationShouldTerminate
};

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual TerminateReply applicationShouldTerminate(QNApplication& application) = 0;
    // The answer was yes; the main loop ends next.
    virtual void applicationWillTerminate(QNApplication&) {}
    virtual void applicationDidBecomeActive(QNApplication&) {}
    virtual void applicationDidResignActive(QNApplication&) {}
    virtual void applicationLastWindowClosed(QNApplication&) {}
    virtual void applicationOpenFiles(QNApplication&, const std::vector<std::filesystem::path>&) {}
};

}  // namespace quorin::app
