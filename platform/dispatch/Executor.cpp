#include "platform/dispatch/Executor.h"

#include <algorithm>
#include <vector>

#include "platform/dispatch/QoS.h"

namespace quorin::dispatch {

namespace {

thread_local std::vector<const Executor*> tlsCurrentExecutors;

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

CurrentExecutorScope::CurrentExecutorScope(const Executor* executor) {
    tlsCurrentExecutors.push_back(executor);
}

CurrentExecutorScope::~CurrentExecutorScope() {
    tlsCurrentExecutors.pop_back();
}

bool CurrentExecutorScope::contains(const Executor* executor) {
    return std::find(tlsCurrentExecutors.begin(), tlsCurrentExecutors.end(), executor) != tlsCurrentExecutors.end();
}

const char* qosName(QoS qos) {
    switch (qos) {
        case QoS::background: return "background";
        case QoS::utility: return "utility";
        case QoS::normal: return "default";
        case QoS::userInitiated: return "user-initiated";
        case QoS::userInteractive: return "user-interactive";
    }
    return "default";
}

}  // namespace quorin::dispatch
