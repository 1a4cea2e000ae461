#pragma once
// The recovery state of one error: whether it is on screen, whether it was withdrawn, what the
// chosen recovery option leads to, and when the owner of the error may stop waiting for an answer.
// The record rides on the error as its attachment, so every copy of the error shares it.
//
// States: made (a dispatch group entered, not launched) → launched while shown → answered
// (finishRecoveryOfError: a follow-up error may come back) or withdrawn (cancelled; the alert is
// taken away) → over once noNeedForRecovery is called or the record goes away (the group is left
// once; completion observers run on the main thread with true, or false when withdrawn).
// Thread-safe; the blocks run outside the record's lock.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/error/Error.h"

namespace quorin {

class TZErrorRecoveryAttemptInfo final : public ErrorAttachment {
public:
    using AttemptBlock = std::function<std::optional<Error>(const Error& error, int optionIndex)>;
    using CancellationBlock = std::function<void(TZErrorRecoveryAttemptInfo& record)>;
    using CompletionBlock = std::function<void(bool answered)>;

    static std::shared_ptr<TZErrorRecoveryAttemptInfo> recoveryAttemptInfoWithBlock(
        AttemptBlock block, dispatch::ExecutorPtr completionExecutor = nullptr);
    ~TZErrorRecoveryAttemptInfo() override;

    bool launched() const;
    bool cancelled() const;

    // Marks this record and the underlying error's launched; `cancellation` takes the alert away.
    void startRecoveryOfError(const Error& error, CancellationBlock cancellation);
    // The follow-up error of the chosen option. Fails its assertion on a withdrawn record.
    std::optional<Error> finishRecoveryOfError(const Error& error, int optionIndex);
    // Withdraws the error when it is on screen; in any case ends the recovery.
    void noNeedForRecoveryOfError(const Error& error);
    // Calls `block` on the main thread once the recovery is over; at once (in the main thread's
    // next turn) when it already is.
    void notifyRecoveryCompletionWithBlock(CompletionBlock block);

private:
    TZErrorRecoveryAttemptInfo(AttemptBlock block, dispatch::ExecutorPtr completionExecutor);
    void markNotLaunched(bool cancel);

    mutable std::mutex lock_;
    bool launched_ = false;
    // Shared with completion tasks, which read it when they run.
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::optional<dispatch::DispatchGroup> recoveryFinishAwaitingGroup_;
    AttemptBlock recoveryAttemptBlock_;
    CancellationBlock cancellationBlock_;
    dispatch::ExecutorPtr completionExecutor_;
};

// What the platform error category adds: errors with recovery options and records.

// An error with one recovery option and no record.
Error errorWithRecoveryOption(const std::string& domain, std::int64_t code, const std::string& description,
                              const std::string& recoverySuggestion, const std::string& recoveryOption,
                              const std::map<std::string, ErrorInfoValue>& userInfo = {});
// An error with recovery options and a new record holding `block`.
Error errorWithRecoveryOptions(const std::string& domain, std::int64_t code, const std::string& description,
                               const std::string& recoverySuggestion, const std::vector<std::string>& recoveryOptions,
                               const std::map<std::string, ErrorInfoValue>& userInfo,
                               TZErrorRecoveryAttemptInfo::AttemptBlock block);
// A new error standing in front of `receiver`: its options map through `indexMapping` (identity
// when none) to the receiver's recovery; it ends when the receiver's recovery does.
Error overrideWithError(const Error& receiver, const std::string& domain, std::int64_t code,
                        const std::string& description, const std::string& recoverySuggestion,
                        const std::vector<std::string>& recoveryOptions,
                        const std::map<std::string, ErrorInfoValue>& userInfo,
                        std::function<int(int optionIndex)> indexMapping = nullptr);

// The record the error carries, or null.
std::shared_ptr<TZErrorRecoveryAttemptInfo> recoveryAttemptInfo(const Error& error);
// These three fail the parameter assertion on an error without a record.
std::optional<Error> recoverWithIndexOfOption(const Error& error, int optionIndex);
void noNeedForRecovery(const Error& error);
void notifyRecoveryCompletion(const Error& error, TZErrorRecoveryAttemptInfo::CompletionBlock block);
bool presentationLaunched(const Error& error);
bool presentationCancelled(const Error& error);

}  // namespace quorin
