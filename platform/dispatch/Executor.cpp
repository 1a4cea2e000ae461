/*
 * Supplies the inline executor and tracks which executors the calling thread is working for.
 * Scopes link up from a thread-local pointer to the innermost one, so a thread sees just its own
 * list and no lock is needed.
 */
#include "platform/dispatch/Executor.h"

#include "platform/dispatch/QoS.h"

namespace quorin::dispatch {

namespace {

thread_local const CurrentExecutorScope* tlsInnermostScope = nullptr;

class ImmediateExecutor final : public Executor {
public:
    void execute(Task task) override { task(); }
    bool isCurrent() const override { return true; }
    bool runsTasksOnAnyThread() const override { return true; }
    const std::string& label() const override { return label_; }

private:
    std::string label_ = "immediate";
};

}  // namespace

ExecutorPtr immediateExecutor() {
    static const auto* instance = new ExecutorPtr(std::make_shared<ImmediateExecutor>());  // outlives exit-time work
    return *instance;
}

CurrentExecutorScope::CurrentExecutorScope(const Executor* executor) : executor_(executor), enclosing_(tlsInnermostScope) {
    tlsInnermostScope = this;
}

// Puts the enclosing scope back, so scopes must end in reverse order on the thread that opened
// them.
CurrentExecutorScope::~CurrentExecutorScope() {
    tlsInnermostScope = enclosing_;
}

bool CurrentExecutorScope::contains(const Executor* executor) {
    // Walks outward from the innermost scope; a thread with no open scope gets false.
    for (const auto* scope = tlsInnermostScope; scope; scope = scope->enclosing_) {
        if (scope->executor_ == executor) return true;
    }
    return false;
}

const char* qosName(QoS qos) {
    switch (qos) {
        case QoS::background: return "background";
        case QoS::utility: return "utility";
        // Shares its text with the fallback below, so the name alone cannot tell the two apart.
        case QoS::normal: return "default";
        case QoS::userInitiated: return "user-initiated";
        case QoS::userInteractive: return "user-interactive";
    }
    return "default";
}

}  // namespace quorin::dispatch
