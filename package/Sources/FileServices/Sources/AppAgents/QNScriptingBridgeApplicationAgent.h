#pragma once
// QNScriptingBridgeApplicationAgent: the common base of the library applications' agents. It owns
// the application's scripting side (ScriptingApplication), a private serial queue on which every
// call of the agent runs ("com.tervex.scripting-bridge-application-agent.internal-queue", utility
// QoS), and the slot in which the error of a failed call stays until the running action ends.
//
// The guarded action (performBaseAction, on internalQueue only) runs a block of scripting calls
// and gives it a probe that answers the error recorded so far; long blocks ask it between calls
// and stop on an error. It answers success exactly when no counted call failed (the last failure
// wins), and always leaves the slot empty for the next action. A C++ exception thrown by anything
// the block calls ends the block and becomes the agents' error: domain
// "com.tervex.quorin.appagents", code -31099, the exception's text under "NSException"; the agent
// stays usable.
//
// filterError decides whether a failed call counts: every error in the base; a subclass may drop
// errors its application raises harmlessly.
//
// Threads: the slot is only touched on internalQueue (the backend reports failures on the calling
// thread); isAppRunning and its observation may be used from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "FileServices/Sources/AppAgents/ScriptingApplication.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/error/Result.h"

namespace quorin {

class QNScriptingBridgeApplicationAgent : public ScriptingEventDelegate {
public:
    static constexpr const char* kErrorDomain = "com.tervex.quorin.appagents";
    static constexpr std::int64_t kExceptionErrorCode = -31099;
    static constexpr const char* kExceptionKey = "NSException";

    using ErrorProbe = std::function<std::optional<Error>()>;
    using ActionBlock = std::function<void(const ErrorProbe& probe)>;

    explicit QNScriptingBridgeApplicationAgent(std::shared_ptr<ScriptingApplication> baseApp);
    ~QNScriptingBridgeApplicationAgent() override;
    QNScriptingBridgeApplicationAgent(const QNScriptingBridgeApplicationAgent&) = delete;
    QNScriptingBridgeApplicationAgent& operator=(const QNScriptingBridgeApplicationAgent&) = delete;

    // The application's identifier.
    virtual std::string bundleIdentifierOfApplication() const = 0;
    // The file-services code that stands for "the bridge to this application cannot be opened".
    virtual std::int64_t unableToOpenBridgeErrorCode() const = 0;

    const std::shared_ptr<dispatch::SerialQueue>& internalQueue() const { return internalQueue_; }
    bool isAppRunning() const { return baseApp_->isRunning(); }
    // The observer hears every change of isAppRunning while the subscription lives.
    [[nodiscard]] ScriptingApplication::Subscription observeIsAppRunning(ScriptingApplication::RunningObserver observer) const {
        return baseApp_->observeRunning(std::move(observer));
    }

    // The guarded action; call on internalQueue.
    Result<void> performBaseAction(const ActionBlock& block);

    void eventDidFail(const Error& error) override;
    virtual bool filterError(const Error& error) const;

protected:
    const std::shared_ptr<ScriptingApplication>& baseApp() const { return baseApp_; }

private:
    const std::shared_ptr<ScriptingApplication> baseApp_;
    const std::shared_ptr<dispatch::SerialQueue> internalQueue_;
    std::optional<Error> errorStorage_;
};

}  // namespace quorin
