/*
 * Carries the question through a dispatch group and one shared cancelled flag. The asker makes
 * both and sends them to the listeners in a suspender; each suspend() enters the group and returns
 * a token whose first answer leaves it. Once the group is empty the flag holds the outcome, which
 * reaches the asker through notify on its executor or, in the at-once variant, as the return
 * value.
 */
#include "DuplicatesDetectionWorkflow/Sources/Router/TerminationHandshake.h"

#include <chrono>

#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"

namespace quorin {

struct TerminationResumeToken::State {
    State(dispatch::DispatchGroup group, std::shared_ptr<std::atomic<bool>> cancelled)
        : group(std::move(group)), cancelled(std::move(cancelled)) {}
    ~State() { answer(true); }  // dropped unanswered: refused

    void answer(bool cancel) {
        // The exchange lets only the first caller go on, so a resume followed by the destructor's
        // own answer leaves the group once, matching the one enter in suspend().
        if (answered.exchange(true)) return;
        // Stored before the leave, because that leave may be the one that lets the asker read the
        // flag.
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

namespace {

struct AskedListeners {
    dispatch::DispatchGroup group;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

AskedListeners askListeners(DuplicatesDetectionRouter& router) {
    AskedListeners asked;
    router.askOfTermination(TerminationSuspender(asked.group, asked.cancelled));
    return asked;
}

void replyWhenResumed(const AskedListeners& asked, dispatch::ExecutorPtr executor, std::function<void(bool mayTerminate)> reply) {
    asked.group.notify(std::move(executor), [cancelled = asked.cancelled, reply = std::move(reply)] { reply(!cancelled->load()); });
}

}  // namespace

void askOfTermination(DuplicatesDetectionRouter& router, dispatch::ExecutorPtr executor,
                      std::function<void(bool mayTerminate)> reply) {
    replyWhenResumed(askListeners(router), std::move(executor), std::move(reply));
}

std::optional<bool> askOfTerminationAnsweringAtOnce(DuplicatesDetectionRouter& router, dispatch::ExecutorPtr executor,
                                                    std::function<void(bool mayTerminate)> reply) {
    const auto asked = askListeners(router);
    // Only a look: a group that is still held is left to notify.
    if (asked.group.waitFor(std::chrono::nanoseconds(0))) return !asked.cancelled->load();
    // The listeners have been asked already; only the wait for their answers remains.
    replyWhenResumed(asked, std::move(executor), std::move(reply));
    return std::nullopt;
}

}  // namespace quorin
