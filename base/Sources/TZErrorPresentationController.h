#pragma once
// TZErrorPresentationController is the one presenter of errors to the user: validators registered
// for an error's domain may first replace or suppress it, then the error is shown one turn later
// on the main thread, as a sheet on a window or as an application-modal alert, with one button per
// recovery option. The answer goes to the error's recovery record; a follow-up error it gives is
// presented again on the same window (validated again).
//
// Validators are held weakly: one whose owner is gone is skipped. The alert itself is drawn by an
// injected TZErrorAlertPresenter (the application's uses QMessageBox), so nothing here needs a
// window system.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "base/Sources/TZErrorRecoveryAttemptInfo.h"
#include "platform/dispatch/Executor.h"
#include "platform/error/Error.h"

namespace quorin {

class TZErrorAlertPresenter {
public:
    static constexpr int kFirstButtonReturn = 1000;

    virtual ~TZErrorAlertPresenter() = default;
    // Shows the error (description, recovery suggestion, one button per recovery option, or one
    // "OK" button without options), as a sheet on `window` when there is one. `answered` runs once
    // on the main thread with 1000 + the index of the chosen button. The answer is a closer that
    // takes the alert away, answering 1000.
    virtual std::function<void()> present(const Error& error, QObject* window, std::function<void(int)> answered) = 0;
};

class TZErrorPresentationController : public std::enable_shared_from_this<TZErrorPresentationController> {
public:
    using Validation = std::function<std::optional<Error>(const Error&)>;

    static std::shared_ptr<TZErrorPresentationController> make(std::shared_ptr<TZErrorAlertPresenter> presenter,
                                                                dispatch::ExecutorPtr mainExecutor = nullptr);

    // Validates on the calling thread, then shows on the main thread one turn later. Returns at once.
    void presentError(const std::optional<Error>& error, QObject* window = nullptr);

    // Appends a validator for the domain; `method` answers the error to show or none to show nothing.
    template <typename Validator>
    void addValidator(const std::shared_ptr<Validator>& validator,
                      std::optional<Error> (Validator::*method)(const Error&), const std::string& errorDomain) {
        std::weak_ptr<Validator> weak = validator;
        addValidation(weak, [weak, method](const Error& error) -> std::optional<Error> {
            if (auto alive = weak.lock()) return ((*alive).*method)(error);
            return error;
        }, errorDomain);
    }

private:
    struct ValidatorInfo {
        std::weak_ptr<const void> owner;
        Validation validation;
    };

    TZErrorPresentationController(std::shared_ptr<TZErrorAlertPresenter> presenter, dispatch::ExecutorPtr mainExecutor);
    void addValidation(std::weak_ptr<const void> owner, Validation validation, const std::string& errorDomain);
    void showError(const Error& error, QPointer<QObject> window);

    std::shared_ptr<TZErrorAlertPresenter> presenter_;
    dispatch::ExecutorPtr mainExecutor_;
    std::mutex lock_;  // guards the table
    std::map<std::string, std::vector<ValidatorInfo>> arraysOfValidatorInfosByErrorDomain_;
};

}  // namespace quorin
