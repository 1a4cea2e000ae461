#include "DuplicatesDetectionWorkflow/Sources/Router/TerminationHandshake.h"

#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"

namespace quorin {

struct TerminationResumeToken::State {
    State(dispatch::DispatchGroup group, std::shared_ptr<std::atomic<bool>> cancelled)
        : group(std::move(group)), cancelled(std::move(cancelled)) {}
    ~State() { answer(true); }  // dropped unanswered: refused

    void answer(bool cancel) {
        if (answered.exchange(true)) return;
        if (cancel) cancelled->store(true);  // a refusal is never taken back
        group.leave();
    }

    dispatch::DispatchGroup group;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::atomic<bool> answered{false};
};

void TerminationResumeToken::resume(bool cancel) const { state_->answer(cancel); }

TerminationResumeToken TerminationSuspender::suspend() const {
    group_.enter();
    return TerminationResumeToken(std::make_shared<TerminationResumeToken::State>(group_, cancelled_));
}

void askOfTermination(DuplicatesDetectionRouter& router, dispatch::ExecutorPtr executor,
                      std::function<void(bool mayTerminate)> reply) {
    dispatch::DispatchGroup group;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    router.askOfTermination(TerminationSuspender(group, cancelled));
    group.notify(std::move(executor), [cancelled, reply = std::move(reply)] { reply(!cancelled->load()); });
}

}  // namespace quorin
