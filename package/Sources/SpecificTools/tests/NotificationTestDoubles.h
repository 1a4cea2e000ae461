/*
 * Lets a test drive a real notification centre by hand. The rig joins the centre to a timer
 * service on a virtual clock, an immediate executor and the two doubles, and collects reported
 * errors in a list. Tests change the clock, the presenter's answer or the active switch, then read
 * the recorded vectors.
 */
#pragma once
// A notification centre on a virtual clock, with a presenter that records what it was asked to
// show and answers as the test says, and an application-active switch.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SpecificTools/Sources/Notifications/ScheduledNotificationCenter.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerService.h"
#include "platform/xdg/Directories.h"

namespace quorin::testing {

// Each request is recorded before it is answered, so refused and held ones appear in the list too.
// A held answer is stored and must be called by the test itself; until then the centre has heard
// nothing.
class RecordingPresenter final : public NotificationPresenter {
public:
    enum class Answer { shown, refused, held };
    void present(const UserNotification& notification, std::function<void(bool)> answer) override {
        presented.push_back(notification);
        if (nextAnswer == Answer::held) {
            heldAnswers.push_back(std::move(answer));
        } else {
            answer(nextAnswer == Answer::shown);
        }
    }
    void withdraw(const UserNotification& notification) override { withdrawn.push_back(notification); }
    Answer nextAnswer = Answer::shown;
    std::vector<UserNotification> presented;
    std::vector<UserNotification> withdrawn;
    std::vector<std::function<void(bool)>> heldAnswers;
};

class SwitchedActiveSource final : public ApplicationActiveSource {
public:
    bool isApplicationActive() const override { return active; }
    bool active = false;
};

// The counter gives every call in this process a new name, so rigs do not share a store by
// accident. Only the path is made here, not the file or its folder.
inline std::filesystem::path freshStoreFile() {
    static std::atomic<int> counter{0};
    return xdg::Directories::current()->stateHome() / "notification-tests" /
           ("scheduled-" + std::to_string(counter++) + ".json");
}

// 1 January 2027 00:00 UTC (the tests run in UTC).
inline constexpr dispatch::WallTime kNewYear2027{std::chrono::seconds(1'798'761'600)};

// Member order matters: the timers are built from the clock, and the centre comes last so that it
// is destroyed before what it uses. The error callback captures this, so a rig must stay at one
// address.
struct CenterRig {
    explicit CenterRig(dispatch::WallTime start = kNewYear2027, std::filesystem::path file = freshStoreFile())
        : storeFile(std::move(file)), clock(std::make_shared<dispatch::VirtualClock>(start)), timers(clock) {
        restart();
    }

    // A new centre over the same store file, as after the process was killed and started again.
    void restart() {
        // The old centre is let go before the new one opens the same file. Clock, presenter,
        // active switch and collected errors carry over.
        center.reset();
        center = ScheduledNotificationCenter::make({.store = ScheduledNotificationsStore(storeFile),
                                                    .timers = &timers,
                                                    .executor = dispatch::immediateExecutor(),
                                                    .presenter = presenter,
                                                    .applicationActive = active,
                                                    .reportError = [this](const Error& error) { errors.push_back(error); }});
        center->start();
    }

    std::filesystem::path storeFile;
    std::shared_ptr<dispatch::VirtualClock> clock;
    dispatch::TimerService timers;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<SwitchedActiveSource> active = std::make_shared<SwitchedActiveSource>();
    std::vector<Error> errors;
    std::shared_ptr<ScheduledNotificationCenter> center;
};

}  // namespace quorin::testing
