/*
 * Passes an error through its domain's validators on the calling thread, then posts it to the main
 * executor, where showError hands it to the alert presenter. The chosen button goes to the error's
 * recovery record, and a follow-up error from there enters presentError again. The lock covers
 * only the validator table.
 */
#include "base/Sources/TZErrorPresentationController.h"

#include "platform/dispatch/MainLoop.h"

namespace quorin {

std::shared_ptr<TZErrorPresentationController> TZErrorPresentationController::make(
    std::shared_ptr<TZErrorAlertPresenter> presenter, dispatch::ExecutorPtr mainExecutor) {
    return std::shared_ptr<TZErrorPresentationController>(new TZErrorPresentationController(
        std::move(presenter), mainExecutor ? std::move(mainExecutor) : dispatch::mainExecutor()));
}

TZErrorPresentationController::TZErrorPresentationController(std::shared_ptr<TZErrorAlertPresenter> presenter,
                                                             dispatch::ExecutorPtr mainExecutor)
    : presenter_(std::move(presenter)), mainExecutor_(std::move(mainExecutor)) {}

void TZErrorPresentationController::addValidation(std::weak_ptr<const void> owner, Validation validation,
                                                  const std::string& errorDomain) {
    std::lock_guard guard(lock_);
    arraysOfValidatorInfosByErrorDomain_[errorDomain].push_back({std::move(owner), std::move(validation)});
}

void TZErrorPresentationController::presentError(const std::optional<Error>& error, QObject* window) {
    if (!error) return;
    std::vector<ValidatorInfo> validators;
    {
        std::lock_guard guard(lock_);
        auto found = arraysOfValidatorInfosByErrorDomain_.find(error->domain());
        // Copied so that validators run without the lock: the mutex is not recursive, and a
        // validator may itself present an error or add a validator.
        if (found != arraysOfValidatorInfosByErrorDomain_.end()) validators = found->second;
    }
    // Every validator is of the first error's domain, whatever an earlier one answered.
    Error current = *error;
    for (const auto& validator : validators) {
        if (validator.owner.expired()) continue;
        auto answer = validator.validation(current);
        if (!answer) return;
        current = std::move(*answer);
    }
    // A window that closes in the meantime leaves the error to an application-modal alert: an
    // error is never dropped unseen.
    mainExecutor_->execute([self = shared_from_this(), current = std::move(current), window = QPointer<QObject>(window)] {
        self->showError(current, window);
    });
}

void TZErrorPresentationController::showError(const Error& error, QPointer<QObject> window) {
    auto record = recoveryAttemptInfo(error);
    std::weak_ptr<TZErrorPresentationController> weakSelf = weak_from_this();
    auto answered = [weakSelf, error, record, window](int returnCode) {
        // The closer also answers through here, so a withdrawn recovery has to stop at this test:
        // finishRecoveryOfError asserts that the record is not cancelled.
        if (!record || record->cancelled()) return;
        // Return codes start at 1000, so 1002 becomes option index 2.
        auto followUp = record->finishRecoveryOfError(error, returnCode - TZErrorAlertPresenter::kFirstButtonReturn);
        if (auto self = weakSelf.lock(); self && followUp) self->presentError(followUp, window.data());
    };
    auto close = presenter_->present(error, window.data(), std::move(answered));
    if (record) {
        // Comes after present because the closer is its result; the record keeps it as the way to
        // take the alert away on withdrawal.
        record->startRecoveryOfError(error, [close = std::move(close)](TZErrorRecoveryAttemptInfo&) {
            if (close) close();
        });
    }
}

}  // namespace quorin
