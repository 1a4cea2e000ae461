#pragma once
// The bottom of the base library: stopping on impossible states, the two debug switches, running
// on the main queue and building labelled queues. Every function may be called on any thread.

#include <functional>
#include <memory>
#include <string>

#include "base/Sources/TZAssertions.h"
#include "base/Sources/TZDefaultsReader.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/QoS.h"
#include "platform/dispatch/SerialQueue.h"

namespace quorin {

// Queue checks: they abort on the wrong queue in debug builds and do nothing in release builds.
void TZAssertOnQueue(const dispatch::Executor& queue);
void TZAssertOnMainQueue();
void TZAssertOnBackgroundQueue();  // any queue but the main one

// "We should not get here", reported as a failure of "void TZAssertUnreachable(void)" in
// "GCD+Extensions", line 59; then the process aborts.
[[noreturn]] void TZAssertUnreachable();
// "This implementation belongs to abstract method. We should not get here", function
// "void TZAssertAbstract(void)", line 65; then the process aborts.
[[noreturn]] void TZAssertAbstract();

// What a part of the application that is not ready shows before the process ends.
struct TZUnimplementedNotice {
    std::string message = "Under construction";
    std::string informativeText = "This part of application in not ready for regular use";
    std::string button = "Quit";
};
using TZUnimplementedPresenter = std::function<void(const TZUnimplementedNotice&)>;
// The application installs a presenter that shows the notice modally; without one the notice is
// written to standard error. Returns the previous presenter.
TZUnimplementedPresenter TZSetUnimplementedPresenter(TZUnimplementedPresenter presenter);
// Presents the notice, then aborts whatever the user chose.
[[noreturn]] void TZAssertUnimplemented();

// The user default "ShowDebugMenu" read as a Boolean (absent: false), read anew on every call.
bool TZIsDebugMenuEnabled();
// Whether the process runs in debug mode: the user default "com.tervex.enable-debug", read once on
// the first call and kept for the life of the process (see TZDebugModeValue).
bool TZIsDebugMode();
// A number gives its Boolean value; a string gives true when its lower-case form is "1", "yes" or
// "true"; anything else, or no value, gives false.
bool TZDebugModeValue(const std::optional<TZDefaultsValue>& value);

// On the main thread runs `block` before returning; elsewhere posts it to the main queue and returns.
void TZExecuteOnMainQueue(dispatch::Task block);

// Integer QoS classes: background 9, utility 17, default 21, user-initiated 25, user-interactive 33;
// any other value (unspecified 0) is the default lane.
dispatch::QoS TZQoSFromClass(int qosClass);

// A new queue labelled "com.tervex.<name>", serial or concurrent. It runs on `target` when given,
// else on the primary background pool's lane of the QoS class.
std::shared_ptr<dispatch::DispatchQueue> TZBuildDispatchQueue(const std::string& name, int qosClass,
                                                              dispatch::ExecutorPtr target, bool concurrent);
// A serial queue labelled "com.tervex.<name>.internal-queue" at utility QoS with no target.
std::shared_ptr<dispatch::SerialQueue> TZBuildInternalDispatchQueue(const std::string& name);

}  // namespace quorin
