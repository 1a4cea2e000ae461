/*
 * Runs a subclass's block of scripting calls and folds its two ways to fail, a reported event and
 * a C++ exception, into one Result. During the block eventDidFail fills errorStorage_ and the
 * probe reads it; performBaseAction empties it when the block ends.
 */
#include "FileServices/Sources/AppAgents/QNScriptingBridgeApplicationAgent.h"

#include <exception>
#include <utility>

#include "base/Sources/GCD+Extensions.h"

namespace quorin {

namespace {

Error exceptionError(const std::string& text) {
    Error error(QNScriptingBridgeApplicationAgent::kErrorDomain, QNScriptingBridgeApplicationAgent::kExceptionErrorCode,
                "The application agent's action raised an exception: " + text);
    error.setInfo(QNScriptingBridgeApplicationAgent::kExceptionKey, text);
    return error;
}

}  // namespace

QNScriptingBridgeApplicationAgent::QNScriptingBridgeApplicationAgent(std::shared_ptr<ScriptingApplication> baseApp)
    : baseApp_(std::move(baseApp)), internalQueue_(TZBuildInternalDispatchQueue("scripting-bridge-application-agent")) {
    // The application gets a raw pointer to this agent, so the destructor has to withdraw it.
    // baseApp must not be null, as it is dereferenced here.
    baseApp_->setDelegate(this);
}

QNScriptingBridgeApplicationAgent::~QNScriptingBridgeApplicationAgent() { baseApp_->resignDelegate(this); }

Result<void> QNScriptingBridgeApplicationAgent::performBaseAction(const ActionBlock& block) {
    std::optional<Error> failure;
    try {
        block([this] { return errorStorage_; });
        failure = std::exchange(errorStorage_, std::nullopt);
    } catch (const std::exception& exception) {
        // An exception outranks an error recorded before it: that error is dropped and the
        // exception's text is reported.
        errorStorage_.reset();
        failure = exceptionError(exception.what());
    } catch (...) {
        errorStorage_.reset();
        failure = exceptionError("unknown exception");
    }
    if (failure) return *failure;
    return {};
}

void QNScriptingBridgeApplicationAgent::eventDidFail(const Error& error) {
    if (filterError(error)) errorStorage_ = error;
}

bool QNScriptingBridgeApplicationAgent::filterError(const Error&) const { return true; }

}  // namespace quorin
