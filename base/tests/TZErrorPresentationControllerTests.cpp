/*
 * Drives the controller that turns errors into alerts, from validation through the chosen answer
 * to the completion notice. A fake presenter records alerts instead of showing them, and the tests
 * answer or withdraw them by position. Work posted to the main loop runs when a test calls
 * runUntilIdle(), so an expectation placed before that call checks what must not have happened
 * yet. Recovery state lives in a record shared by the copies of an error, so a test can keep one
 * copy and watch what happens to the one in the alert.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "base/Sources/TZErrorPresentationController.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {
namespace {

using dispatch::MainLoop;

// Alerts that stay up until the test answers them or the closer takes them away.
class FakeAlerts final : public TZErrorAlertPresenter {
public:
    struct Shown {
        Error error;
        QObject* window;
        std::function<void(int)> answered;
        bool closed = false;
    };
    // Returns the closer that takes the alert down again. The closer captures the index and not a
    // reference, because a later push_back may move the elements of shown.
    std::function<void()> present(const Error& error, QObject* window, std::function<void(int)> answered) override {
        shown.push_back({error, window, std::move(answered)});
        const std::size_t index = shown.size() - 1;
        return [this, index] {
            // Set before the answer is sent, so code run by that answer already finds the alert
            // closed.
            shown[index].closed = true;
            shown[index].answered(kFirstButtonReturn);  // as a closed sheet ends
        };
    }
    // Buttons count from 0 in the order of the options: answer(0, 2) presses the third button of
    // the first alert. at() throws if that alert was never presented.
    void answer(std::size_t index, int button) { shown.at(index).answered(kFirstButtonReturn + button); }

    std::vector<Shown> shown;
};

class DomainValidator {
public:
    // Raises the code by one and changes the domain, so the codes seen by a later validator tell
    // whether it got the original or the replacement: 1 becomes 2.
    std::optional<Error> replace(const Error& error) {
        seen.push_back(error.code());
        return Error("Other.Domain", error.code() + 1, "replaced");
    }
    // An empty result means the error is dropped and no alert follows.
    std::optional<Error> suppress(const Error& error) {
        seen.push_back(error.code());
        return std::nullopt;
    }
    std::optional<Error> keep(const Error& error) {
        seen.push_back(error.code());
        return error;
    }
    std::vector<std::int64_t> seen;
};

struct ControllerFixture {
    // Must stay above controller: members are initialised in declaration order, and make() takes
    // this presenter.
    std::shared_ptr<FakeAlerts> alerts = std::make_shared<FakeAlerts>();
    std::shared_ptr<TZErrorPresentationController> controller = TZErrorPresentationController::make(alerts);
    std::vector<int> chosenOptions;
    std::vector<bool> completions;

    // Records that end with the alerts notify their observers here, while the fixture lives.
    ~ControllerFixture() {
        alerts->shown.clear();
        // The callbacks of recoverableError() write into the vectors through this. Members are
        // destroyed after the destructor body, so a notice run any later would write into vectors
        // that are gone.
        MainLoop::shared().runUntilIdle();
    }

    // An error with options "Retry", "Stop", "Help"; option 2 answers a follow-up of code 99.
    Error recoverableError(const std::string& domain = "Test.Domain") {
        Error error = errorWithRecoveryOptions(domain, 7, "Could not read", "Try again later.",
                                               {"Retry", "Stop", "Help"}, {{"path", std::string("/tmp/a")}},
                                               [this](const Error&, int option) -> std::optional<Error> {
                                                   chosenOptions.push_back(option);
                                                   if (option == 2) return Error("Test.Domain", 99, "follow-up");
                                                   return std::nullopt;
                                               });
        // Adds one entry when the recovery of this error ends: false if it was withdrawn while its
        // alert was up, true if the alert had been answered.
        notifyRecoveryCompletion(error, [this](bool answered) { completions.push_back(answered); });
        return error;
    }
};

TEST(TZErrorPresentationControllerTests, TheAlertComesOneTurnLaterOnTheMainThread) {
    ControllerFixture f;
    f.controller->presentError(f.recoverableError());
    EXPECT_TRUE(f.alerts->shown.empty());
    MainLoop::shared().runUntilIdle();
    ASSERT_EQ(f.alerts->shown.size(), 1u);
    EXPECT_EQ(f.alerts->shown[0].error.code(), 7);
    // An empty optional is accepted and shows nothing, so the count below stays at 1.
    f.controller->presentError(std::nullopt);
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(f.alerts->shown.size(), 1u);
}

TEST(TZErrorPresentationControllerTests, ValidatorsOfTheFirstErrorsDomainReplaceOrSuppressIt) {
    ControllerFixture f;
    auto first = std::make_shared<DomainValidator>();
    auto second = std::make_shared<DomainValidator>();
    auto gone = std::make_shared<DomainValidator>();
    f.controller->addValidator(first, &DomainValidator::replace, "Test.Domain");
    f.controller->addValidator(gone, &DomainValidator::suppress, "Test.Domain");
    f.controller->addValidator(second, &DomainValidator::keep, "Test.Domain");
    // Registering does not keep a validator alive. If this one still ran, its suppress would drop
    // the error and the alert expected below would be missing.
    gone.reset();

    // Code 1 goes in, first turns it into code 2 of Other.Domain, gone is skipped, and second
    // records 2 and lets it pass to the alert.
    f.controller->presentError(Error("Test.Domain", 1));
    MainLoop::shared().runUntilIdle();
    ASSERT_EQ(f.alerts->shown.size(), 1u);
    EXPECT_EQ(f.alerts->shown[0].error.domain(), "Other.Domain");
    // The second validator saw the replacement although it is of another domain.
    EXPECT_EQ(second->seen, (std::vector<std::int64_t>{2}));

    auto suppressing = std::make_shared<DomainValidator>();
    f.controller->addValidator(suppressing, &DomainValidator::suppress, "Quiet.Domain");
    f.controller->presentError(Error("Quiet.Domain", 5));
    MainLoop::shared().runUntilIdle();
    // Still the alert of the first half: the second error reached its validator, as the next line
    // shows, and ended there.
    EXPECT_EQ(f.alerts->shown.size(), 1u);
    EXPECT_EQ(suppressing->seen, (std::vector<std::int64_t>{5}));
}

TEST(TZErrorPresentationControllerTests, TheChosenButtonPicksTheOptionAndAFollowUpIsValidatedAndShownAgain) {
    ControllerFixture f;
    auto validator = std::make_shared<DomainValidator>();
    f.controller->addValidator(validator, &DomainValidator::keep, "Test.Domain");
    QObject window;
    f.controller->presentError(f.recoverableError(), &window);
    MainLoop::shared().runUntilIdle();
    ASSERT_EQ(f.alerts->shown.size(), 1u);
    EXPECT_TRUE(presentationLaunched(f.alerts->shown[0].error));

    // Option 2 is "Help", whose handler returns the follow-up of code 99. The launched state ends
    // inside the answer itself, before the loop runs again.
    f.alerts->answer(0, 2);
    EXPECT_FALSE(presentationLaunched(f.alerts->shown[0].error));
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(f.chosenOptions, (std::vector<int>{2}));
    ASSERT_EQ(f.alerts->shown.size(), 2u);
    EXPECT_EQ(f.alerts->shown[1].error.code(), 99);
    // The follow-up is shown on the window of the alert it came from, although the handler's error
    // names none.
    EXPECT_EQ(f.alerts->shown[1].window, &window);
    EXPECT_EQ(validator->seen, (std::vector<std::int64_t>{7, 99}));
    EXPECT_TRUE(f.completions.empty()) << "the owner has not said it is done";

    // An answer alone does not finish the recovery, since the owner may still be working on it.
    // This call does, and the notice says true because the alert had been answered by then.
    noNeedForRecovery(f.alerts->shown[0].error);
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(f.completions, (std::vector<bool>{true}));
}

TEST(TZErrorPresentationControllerTests, WithdrawingAShownErrorClosesItAndReportsFalse) {
    ControllerFixture f;
    Error error = f.recoverableError();
    const Error copy = error;  // the owner keeps one copy, the alert shows another
    f.controller->presentError(error);
    MainLoop::shared().runUntilIdle();
    ASSERT_EQ(f.alerts->shown.size(), 1u);
    EXPECT_TRUE(presentationLaunched(copy)) << "copies share one record";

    // Withdrawal runs the closer at once, and the fake's closer sends the first button's code. The
    // controller has to ignore that late answer, or "Retry" would put 0 into chosenOptions.
    noNeedForRecovery(copy);
    EXPECT_TRUE(f.alerts->shown[0].closed);
    EXPECT_TRUE(presentationCancelled(error));
    EXPECT_TRUE(f.chosenOptions.empty()) << "the closed alert's answer does nothing";
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(f.completions, (std::vector<bool>{false}));

    // A notice asked after the end runs in the main thread's next turn with the same answer.
    notifyRecoveryCompletion(copy, [&](bool answered) { f.completions.push_back(answered); });
    // Still 1 because the observer is not called from inside notifyRecoveryCompletion, even though
    // the outcome is already known.
    EXPECT_EQ(f.completions.size(), 1u);
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(f.completions, (std::vector<bool>{false, false}));
}

TEST(TZErrorPresentationControllerTests, ARecordThatGoesAwayReleasesItsObservers) {
    std::vector<bool> completions;
    {
        // This error is neither presented nor ended by hand. Its record goes away with the block,
        // and the observer must still be told, so that no one waits for a notice that cannot come.
        Error error = errorWithRecoveryOptions("Test.Domain", 1, "d", "s", {"OK"}, {},
                                               [](const Error&, int) { return std::nullopt; });
        notifyRecoveryCompletion(error, [&](bool answered) { completions.push_back(answered); });
    }
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(completions, (std::vector<bool>{true}));
}

TEST(TZErrorPresentationControllerTests, AnErrorInFrontMapsItsOptionsToTheOneBehindAndEndsWithIt) {
    ControllerFixture f;
    Error behind = f.recoverableError();
    // The front offers "Help" and "Retry" in that order, while the error behind has "Retry",
    // "Stop", "Help". The function maps front position 0 to 2 and position 1 to 0, so each text
    // reaches the option of the same name.
    Error front = overrideWithError(behind, "Front.Domain", 3, "Front", "Choose.", {"Help", "Retry"}, {},
                                    [](int option) { return option == 0 ? 2 : 0; });
    std::vector<bool> frontCompletions;
    notifyRecoveryCompletion(front, [&](bool answered) { frontCompletions.push_back(answered); });
    ASSERT_NE(front.underlying(), nullptr);
    // The underlying error refers to the very record of behind, which is why showing the front
    // also marks behind as launched.
    EXPECT_EQ(recoveryAttemptInfo(*front.underlying()), recoveryAttemptInfo(behind));

    f.controller->presentError(front);
    MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(presentationLaunched(behind));
    // Button 0 of the front is "Help", so the handler behind must receive 2 and not 0.
    f.alerts->answer(0, 0);
    EXPECT_EQ(f.chosenOptions, (std::vector<int>{2}));
    EXPECT_FALSE(presentationLaunched(behind));

    // Ending the error behind ends the front too: both observers get true from this one call.
    noNeedForRecovery(behind);
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(f.completions, (std::vector<bool>{true}));
    EXPECT_EQ(frontCompletions, (std::vector<bool>{true}));
}

TEST(TZErrorPresentationControllerTests, ErrorsCarryTheirTextsAndOnlyManyOptionsCarryARecord) {
    Error single = errorWithRecoveryOption("Test.Domain", 4, "Failed", "Check it.", "OK", {{"k", std::int64_t{5}}});
    EXPECT_EQ(single.description(), "Failed");
    EXPECT_EQ(single.infoString(Error::kLocalizedRecoverySuggestionKey), "Check it.");
    // The options are stored as a list even when there is just one. std::get throws if the value
    // holds another type.
    EXPECT_EQ(std::get<std::vector<std::string>>(*single.info(Error::kLocalizedRecoveryOptionsKey)),
              (std::vector<std::string>{"OK"}));
    EXPECT_EQ(recoveryAttemptInfo(single), nullptr);
    // With no record there is nothing to end, and the call is treated as a programming error that
    // kills the process. EXPECT_DEATH runs it in a child process, so the test run itself goes on.
    EXPECT_DEATH(noNeedForRecovery(single), "nullptr != record");
}

}  // namespace
}  // namespace quorin
