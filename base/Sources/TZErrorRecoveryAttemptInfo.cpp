/*
 * Ties an error to the recovery that follows the user's answer, through a record carried as the
 * error's attachment. Starting marks the record launched and stores a way to take the presentation
 * away; then either finishing runs the attempt block with the chosen option, or
 * noNeedForRecoveryOfError withdraws it. An error put in front of another passes the choice down
 * to the underlying error's record. Completion observers wait on a dispatch group that is entered
 * at construction and left by noNeedForRecoveryOfError or the destructor, so finishing alone does
 * not release them.
 */
#include "base/Sources/TZErrorRecoveryAttemptInfo.h"

#include "base/Sources/TZAssertions.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

Error errorWithTexts(const std::string& domain, std::int64_t code, const std::string& description,
                     const std::string& recoverySuggestion, const std::vector<std::string>& recoveryOptions,
                     const std::map<std::string, ErrorInfoValue>& userInfo) {
    Error error(domain, code);
    for (const auto& [key, value] : userInfo) error.setInfo(key, value);
    error.setInfo(Error::kLocalizedDescriptionKey, description);
    error.setInfo(Error::kLocalizedRecoverySuggestionKey, recoverySuggestion);
    error.setInfo(Error::kLocalizedRecoveryOptionsKey, recoveryOptions);
    return error;
}

std::shared_ptr<TZErrorRecoveryAttemptInfo> underlyingRecord(const Error& error) {
    return error.underlying() ? recoveryAttemptInfo(*error.underlying()) : nullptr;
}

}  // namespace

std::shared_ptr<TZErrorRecoveryAttemptInfo> TZErrorRecoveryAttemptInfo::recoveryAttemptInfoWithBlock(
    AttemptBlock block, dispatch::ExecutorPtr completionExecutor) {
    return std::shared_ptr<TZErrorRecoveryAttemptInfo>(new TZErrorRecoveryAttemptInfo(
        std::move(block), completionExecutor ? std::move(completionExecutor) : dispatch::mainExecutor()));
}

TZErrorRecoveryAttemptInfo::TZErrorRecoveryAttemptInfo(AttemptBlock block, dispatch::ExecutorPtr completionExecutor)
    : recoveryFinishAwaitingGroup_(dispatch::DispatchGroup()),
      recoveryAttemptBlock_(std::move(block)),
      completionExecutor_(std::move(completionExecutor)) {
    // Balanced by a single leave: whoever ends the recovery first takes the group out of the
    // member, and the destructor leaves it only if it is still there.
    recoveryFinishAwaitingGroup_->enter();
}

TZErrorRecoveryAttemptInfo::~TZErrorRecoveryAttemptInfo() {
    // Waiting observers are released even when the owner never said it was done.
    if (recoveryFinishAwaitingGroup_) recoveryFinishAwaitingGroup_->leave();
}

bool TZErrorRecoveryAttemptInfo::launched() const {
    std::lock_guard guard(lock_);
    return launched_;
}

bool TZErrorRecoveryAttemptInfo::cancelled() const {
    return cancelled_->load();
}

void TZErrorRecoveryAttemptInfo::startRecoveryOfError(const Error& error, CancellationBlock cancellation) {
    {
        std::lock_guard guard(lock_);
        launched_ = true;
        cancellationBlock_ = std::move(cancellation);
    }
    // This record's lock is already released, so the two record locks are not held together. The
    // underlying record gets only the flag, not the cancellation block.
    if (auto underlying = underlyingRecord(error); underlying && underlying.get() != this) {
        std::lock_guard guard(underlying->lock_);
        underlying->launched_ = true;
    }
}

void TZErrorRecoveryAttemptInfo::markNotLaunched(bool cancel) {
    std::lock_guard guard(lock_);
    launched_ = false;
    if (cancel) cancelled_->store(true);
}

std::optional<Error> TZErrorRecoveryAttemptInfo::finishRecoveryOfError(const Error& error, int optionIndex) {
    // Finishing a withdrawn recovery aborts the process, so callers must test cancelled() first.
    TZParameterAssert(!cancelled());
    markNotLaunched(false);
    if (auto underlying = underlyingRecord(error); underlying && underlying.get() != this) {
        underlying->markNotLaunched(false);
    }
    // The record's own block decides, even when it answers none. Without one, the same index goes
    // to the underlying error's record, which may pass it further down in the same way.
    if (recoveryAttemptBlock_) return recoveryAttemptBlock_(error, optionIndex);
    if (const Error* underlying = error.underlying(); underlying && recoveryAttemptInfo(*underlying)) {
        return recoverWithIndexOfOption(*underlying, optionIndex);
    }
    return std::nullopt;
}

void TZErrorRecoveryAttemptInfo::noNeedForRecoveryOfError(const Error& error) {
    const Error* underlying = error.underlying();
    CancellationBlock cancellation;
    std::optional<dispatch::DispatchGroup> group;
    {
        std::lock_guard guard(lock_);
        // Only a launched recovery becomes cancelled. One that was not started, or was finished
        // before, simply ends here, and its observers are told true unless it had been cancelled
        // earlier.
        if (launched_) {
            launched_ = false;
            // Set before the cancellation block runs, because closing an alert produces an answer,
            // and the presentation controller drops that answer by finding this flag set.
            cancelled_->store(true);
            cancellation = std::move(cancellationBlock_);
            cancellationBlock_ = nullptr;
        }
        group = std::move(recoveryFinishAwaitingGroup_);
        // Moving from an optional leaves it engaged, so without the reset a second call or the
        // destructor would leave the group again.
        recoveryFinishAwaitingGroup_.reset();
    }
    if (cancellation) {
        if (auto record = underlying ? recoveryAttemptInfo(*underlying) : nullptr; record && record.get() != this) {
            record->markNotLaunched(true);
        }
        // Called with the lock released, so the block may use the record it is given.
        cancellation(*this);
    }
    // Left last, so that waiting observers are notified only after the presentation has been told
    // to close.
    if (group) group->leave();
}

void TZErrorRecoveryAttemptInfo::notifyRecoveryCompletionWithBlock(CompletionBlock block) {
    std::optional<dispatch::DispatchGroup> group;
    // Shared rather than read through the record, because the notice can run after the record is
    // gone: its destructor also releases observers.
    std::shared_ptr<std::atomic<bool>> cancelled;
    {
        std::lock_guard guard(lock_);
        group = recoveryFinishAwaitingGroup_;
        cancelled = cancelled_;
    }
    // The flag is read when the block runs, so a withdrawal that ends the recovery is seen.
    auto notice = [block = std::move(block), cancelled] { block(!cancelled->load()); };
    // Once the recovery has ended there is no group to wait for, and a late observer is posted
    // straight to the executor.
    if (group) {
        group->notify(completionExecutor_, std::move(notice));
    } else {
        completionExecutor_->execute(std::move(notice));
    }
}

Error errorWithRecoveryOption(const std::string& domain, std::int64_t code, const std::string& description,
                              const std::string& recoverySuggestion, const std::string& recoveryOption,
                              const std::map<std::string, ErrorInfoValue>& userInfo) {
    // No recovery record is attached here, so recoverWithIndexOfOption, noNeedForRecovery and
    // notifyRecoveryCompletion must not be called on this error.
    return errorWithTexts(domain, code, description, recoverySuggestion, {recoveryOption}, userInfo);
}

Error errorWithRecoveryOptions(const std::string& domain, std::int64_t code, const std::string& description,
                               const std::string& recoverySuggestion, const std::vector<std::string>& recoveryOptions,
                               const std::map<std::string, ErrorInfoValue>& userInfo,
                               TZErrorRecoveryAttemptInfo::AttemptBlock block) {
    Error error = errorWithTexts(domain, code, description, recoverySuggestion, recoveryOptions, userInfo);
    error.setAttachment(TZErrorRecoveryAttemptInfo::recoveryAttemptInfoWithBlock(std::move(block)));
    return error;
}

Error overrideWithError(const Error& receiver, const std::string& domain, std::int64_t code,
                        const std::string& description, const std::string& recoverySuggestion,
                        const std::vector<std::string>& recoveryOptions,
                        const std::map<std::string, ErrorInfoValue>& userInfo,
                        std::function<int(int optionIndex)> indexMapping) {
    Error error = errorWithTexts(domain, code, description, recoverySuggestion, recoveryOptions, userInfo);
    error.setUnderlying(receiver);
    auto record = TZErrorRecoveryAttemptInfo::recoveryAttemptInfoWithBlock(
        [indexMapping = std::move(indexMapping)](const Error& front, int optionIndex) -> std::optional<Error> {
            // Translates the front error's button into the receiver's option. A mapping that turns
            // 0 into 1 makes the front's first button choose the receiver's second option; without
            // a mapping the index passes unchanged.
            const int mapped = indexMapping ? indexMapping(optionIndex) : optionIndex;
            if (const Error* underlying = front.underlying(); underlying && recoveryAttemptInfo(*underlying)) {
                return recoverWithIndexOfOption(*underlying, mapped);
            }
            return std::nullopt;
        });
    error.setAttachment(record);
    // Held weakly: the receiver's record must not keep the error standing in front of it alive.
    if (auto receiverRecord = recoveryAttemptInfo(receiver)) {
        // Withdrawing the receiver also takes away the alert of the error in front: the receiver's
        // group is left, this notice runs, and the front record cancels itself if it is still
        // launched.
        receiverRecord->notifyRecoveryCompletionWithBlock(
            [front = std::weak_ptr(record)](bool) {
                // The receiver is over already, so there is no underlying record to withdraw.
                if (auto record = front.lock()) record->noNeedForRecoveryOfError(Error());
            });
    }
    return error;
}

std::shared_ptr<TZErrorRecoveryAttemptInfo> recoveryAttemptInfo(const Error& error) {
    // Gives null both for an error without an attachment and for one whose attachment is of
    // another type.
    return std::dynamic_pointer_cast<TZErrorRecoveryAttemptInfo>(error.attachment());
}

std::optional<Error> recoverWithIndexOfOption(const Error& error, int optionIndex) {
    auto record = recoveryAttemptInfo(error);
    // The error must carry a record; the check aborts instead of letting the next line dereference
    // null.
    TZParameterAssert(nullptr != record);
    return record->finishRecoveryOfError(error, optionIndex);
}

void noNeedForRecovery(const Error& error) {
    auto record = recoveryAttemptInfo(error);
    TZParameterAssert(nullptr != record);
    record->noNeedForRecoveryOfError(error);
}

void notifyRecoveryCompletion(const Error& error, TZErrorRecoveryAttemptInfo::CompletionBlock block) {
    auto record = recoveryAttemptInfo(error);
    TZParameterAssert(nullptr != record);
    record->notifyRecoveryCompletionWithBlock(std::move(block));
}

bool presentationLaunched(const Error& error) {
    auto record = recoveryAttemptInfo(error);
    // Unlike the calls above, the two state queries accept an error without a record and answer
    // false.
    return record && record->launched();
}

bool presentationCancelled(const Error& error) {
    auto record = recoveryAttemptInfo(error);
    return record && record->cancelled();
}

}  // namespace quorin
