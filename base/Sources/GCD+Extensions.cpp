/*
 * Stops the process on states that must not occur, reads two user defaults as switches, and turns
 * names and integer QoS classes into queues. The checks pass a written-out function signature and
 * a message to TZFailAssertion, while the unimplemented notice takes its own path through an
 * installable presenter and then aborts. State kept between calls is the presenter, guarded by its
 * mutex, and the debug-mode answer, fixed at its first use.
 */
#include "base/Sources/GCD+Extensions.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin {

namespace {

constexpr const char* kSourceFile = "GCD+Extensions";
constexpr const char* kDebugModeKey = "com.tervex.enable-debug";
constexpr const char* kDebugMenuKey = "ShowDebugMenu";

// Gives no value both when there is no current reader and when the key is absent, so callers treat
// the two cases alike.
std::optional<TZDefaultsValue> readDefault(const std::string& key) {
    auto reader = TZCurrentDefaultsReader();
    return reader ? reader->objectForKey(key) : std::nullopt;
}

std::mutex gPresenterMutex;
TZUnimplementedPresenter gPresenter;

#ifdef QUORIN_DEBUG
void failQueueCheck(const char* function, int line, const std::string& description) {
    TZFailAssertion({function, kSourceFile, line, description});
}
#endif

}  // namespace

void TZAssertOnQueue([[maybe_unused]] const dispatch::Executor& queue) {
#ifdef QUORIN_DEBUG
    if (!queue.isCurrent()) failQueueCheck("void TZAssertOnQueue(dispatch_queue_t)", __LINE__, "Not on queue " + queue.label());
#endif
}

void TZAssertOnMainQueue() {
#ifdef QUORIN_DEBUG
    if (!dispatch::MainLoop::isMainThread()) failQueueCheck("void TZAssertOnMainQueue(void)", __LINE__, "Not on the main queue");
#endif
}

void TZAssertOnBackgroundQueue() {
#ifdef QUORIN_DEBUG
    if (dispatch::MainLoop::isMainThread()) failQueueCheck("void TZAssertOnBackgroundQueue(void)", __LINE__, "On the main queue");
#endif
}

void TZAssertUnreachable() {
    // The reported position is a literal, unlike the __LINE__ of the queue checks, so it stays the
    // same when code here moves.
    TZFailAssertion({"void TZAssertUnreachable(void)", kSourceFile, 59, "We should not get here"});
}

void TZAssertAbstract() {
    TZFailAssertion({"void TZAssertAbstract(void)", kSourceFile, 65,
                     "This implementation belongs to abstract method. We should not get here"});
}

TZUnimplementedPresenter TZSetUnimplementedPresenter(TZUnimplementedPresenter presenter) {
    // The swap happens under the lock, so two threads installing presenters each get back the one
    // they really replaced.
    std::lock_guard lock(gPresenterMutex);
    return std::exchange(gPresenter, std::move(presenter));
}

void TZAssertUnimplemented() {
    TZUnimplementedPresenter presenter;
    {
        // Copies the presenter and releases the lock before calling it. The mutex is not
        // recursive, so a presenter that called TZSetUnimplementedPresenter under the lock would
        // deadlock.
        std::lock_guard lock(gPresenterMutex);
        presenter = gPresenter;
    }
    const TZUnimplementedNotice notice;
    if (presenter) {
        presenter(notice);
    } else {
        std::fprintf(stderr, "%s\n%s\n", notice.message.c_str(), notice.informativeText.c_str());
    }
    std::abort();
}

bool TZIsDebugMenuEnabled() {
    return TZDefaultsBoolValue(readDefault(kDebugMenuKey));
}

bool TZDebugModeValue(const std::optional<TZDefaultsValue>& value) {
    if (!value) return false;
    if (std::holds_alternative<bool>(*value) || std::holds_alternative<std::int64_t>(*value) ||
        std::holds_alternative<double>(*value)) {
        return TZDefaultsBoolValue(value);
    }
    if (auto* text = std::get_if<std::string>(&*value)) {
        // Only case is folded, nothing is trimmed: "YES" gives true, while " yes" and "2" give
        // false.
        const QString lower = QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())).toLower();
        return lower == QLatin1String("1") || lower == QLatin1String("yes") || lower == QLatin1String("true");
    }
    return false;
}

bool TZIsDebugMode() {
    static const bool debugMode = TZDebugModeValue(readDefault(kDebugModeKey));  // once, thread-safe
    return debugMode;
}

void TZExecuteOnMainQueue(dispatch::Task block) {
    // On the main thread the block runs at once, ahead of blocks already waiting in the main
    // queue; posting it there would let the caller continue before it ran.
    if (dispatch::MainLoop::isMainThread()) {
        block();
    } else {
        dispatch::mainExecutor()->execute(std::move(block));
    }
}

dispatch::QoS TZQoSFromClass(int qosClass) {
    switch (qosClass) {
        case 9: return dispatch::QoS::background;
        case 17: return dispatch::QoS::utility;
        case 25: return dispatch::QoS::userInitiated;
        case 33: return dispatch::QoS::userInteractive;
        default: return dispatch::QoS::normal;
    }
}

std::shared_ptr<dispatch::DispatchQueue> TZBuildDispatchQueue(const std::string& name, int qosClass,
                                                              dispatch::ExecutorPtr target, bool concurrent) {
    const std::string label = "com.tervex." + name;
    const dispatch::QoS qos = TZQoSFromClass(qosClass);
    // The kind of queue made here depends on this flag alone, and TZBuildInternalDispatchQueue
    // relies on false giving a SerialQueue.
    if (concurrent) return dispatch::ConcurrentQueue::create(label, qos, std::move(target));
    return dispatch::SerialQueue::create(label, qos, std::move(target));
}

std::shared_ptr<dispatch::SerialQueue> TZBuildInternalDispatchQueue(const std::string& name) {
    constexpr int kUtility = 17;
    // The cast is unchecked and holds only because the last argument is false. The name "scan"
    // gives the label "com.tervex.scan.internal-queue".
    return std::static_pointer_cast<dispatch::SerialQueue>(
        TZBuildDispatchQueue(name + ".internal-queue", kUtility, nullptr, false));
}

}  // namespace quorin
