/*
 * Gives both library agents a provider that answers each request with a failed future, so callers
 * meet the monitor's own error and not a wait.
 */
#include "DuplicatesMonitor/Sources/Actions/DuplicatesMonitorAppsAgentProvider.h"


namespace quorin {

namespace {

template <typename Agent>
class UnavailableAgentProvider final : public ApplicationAgentProvider<Agent> {
public:
    explicit UnavailableAgentProvider(int code) : code_(code) {}

    // The promise fails before its future is handed out; location, action and callback are
    // ignored.
    dispatch::Future<std::shared_ptr<Agent>> applicationAgent(const FileUrl&, AppAgentAction, std::function<bool()>) override {
        dispatch::Promise<std::shared_ptr<Agent>> promise;
        promise.fail(makeDuplicatesMonitorActionError(static_cast<DuplicatesMonitorActionError>(code_)));
        return promise.future();
    }
    // Nothing to release, as no agent is handed out.
    void didFinishUsingApplicationAgent(const std::shared_ptr<Agent>&) override {}

private:
    const int code_;
};

}  // namespace

DuplicatesMonitorAppsAgentProvider::DuplicatesMonitorAppsAgentProvider()
    : iTunes_(std::make_shared<UnavailableAgentProvider<QNITunesApplicationAgent>>(kITunesAgentUnavailable)),
      photos_(std::make_shared<UnavailableAgentProvider<QNPhotosApplicationAgent>>(kPhotosAgentUnavailable)) {}

}  // namespace quorin
