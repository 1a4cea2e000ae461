#pragma once
// Tells the user that a scan or a cleaning has finished, with a desktop notification of each kind
// ("ScanNotification", "CleanNotification"), and reports to analytics when one was shown and when
// one was clicked. A new notification of a kind first takes the earlier one of that kind away, so
// the desktop shows at most one of each. "Shown" is reported only once the notification server
// took the notification; a click is reported and takes the notification away; a delivery alone
// reports nothing. A cleaning that removed nothing posts nothing.
//
// The cleaning notification names what happened to the files: "Moved", "Trashed" or "Removed".
// Rules with exceptions for some volumes may have treated the cleaned files otherwise than the
// rules' own option says: the verb is that of the most final way any cleaned file went (removed
// before trashed before moved), read from the volumes of the cleaned files.
//
// Main thread: posting runs on the caller's thread, answers and clicks on the given executor.
// Events the router kept from before the presenter was made are not taken as clicks on its
// notifications.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CleaningService/Sources/Model/CleaningResult.h"
#include "SpecificTools/Sources/Analytics/CommonAnalyticsSender.h"
#include "SpecificTools/Sources/Notifications/UserNotificationRouter.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/ReleasePool.h"

namespace quorin {

class NotificationsAnalyticsSender final : public CommonAnalyticsSender {
public:
    static constexpr const char* kName = "Notifications";
    using CommonAnalyticsSender::CommonAnalyticsSender;
    std::string contextName() const override { return kName; }
    std::string categoryName() const override { return kName; }
    std::string logAuthor() const override { return "NotificationsAnalyticsSender"; }
};

struct NotificationsPresenterEnvironment {
    dispatch::ExecutorPtr executor;  // none: the main thread's
    // Where the cleaned files' volumes are looked up; none: the running system's mount table,
    // read once per notification.
    std::function<CleaningRules::VolumeLookup()> volumeLookup;
};

class NotificationsPresenter {
public:
    static constexpr const char* kScanNotificationIdentifier = "ScanNotification";
    static constexpr const char* kCleanNotificationIdentifier = "CleanNotification";
    using Environment = NotificationsPresenterEnvironment;

    NotificationsPresenter(std::shared_ptr<AnalyticsTracker> analyticsTracker, std::shared_ptr<UserNotificationRouter> userNotificationRouter,
                           Environment environment = {});
    // Ends the click subscriptions and drops answers still to come.
    ~NotificationsPresenter();
    NotificationsPresenter(const NotificationsPresenter&) = delete;
    NotificationsPresenter& operator=(const NotificationsPresenter&) = delete;

    const std::shared_ptr<NotificationsAnalyticsSender>& analyticsSender() const { return analyticsSender_; }
    const std::shared_ptr<UserNotificationRouter>& userNotificationRouter() const { return userNotificationRouter_; }

    // `foundSize` in bytes; also posted when nothing was found.
    void presentScanCompletedNotification(std::int64_t foundSize);
    void presentCleanCompletedNotification(const CleaningResult& result);

private:
    struct Kind;
    static const Kind& scanKind();
    static const Kind& cleanKind();

    void subscribe(const Kind& kind);
    void post(const Kind& kind, const std::string& subtitle);
    void handle(const Kind& kind, const UserNotificationRouter::Event& event);
    void report(const Kind& kind, const char* label);
    FileCleaningOption::Kind appliedCleaningOption(const CleaningResult& result) const;

    const std::shared_ptr<NotificationsAnalyticsSender> analyticsSender_;
    const std::shared_ptr<UserNotificationRouter> userNotificationRouter_;
    const Environment environment_;
    dispatch::ReleasePool releasePool_;
    const dispatch::ExecutionContext context_;
};

}  // namespace quorin
