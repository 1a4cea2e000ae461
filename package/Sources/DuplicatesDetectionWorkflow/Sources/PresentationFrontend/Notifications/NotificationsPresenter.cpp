/*
 * Posts the desktop notification for a finished scan or cleaning and reports its display and its
 * click. Both kinds are constant rows that take the same path: `post` clears the earlier
 * notification, delivers the new one and reports "Shown" from the answer, while the router's
 * events come back through `subscribe` to `handle`, which reports "Clicked". The callbacks run
 * through context_, which is tied to releasePool_, so draining the pool cuts them off. For a
 * cleaning, the verb is first worked out from the rules and the cleaned files.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Notifications/NotificationsPresenter.h"

#include <atomic>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "Tools/Sources/ByteCountText.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/fs/MountTable.h"
#include "platform/fs/SystemRoots.h"

namespace quorin {

// The rows are function-local statics because the callbacks capture them by reference and run long
// after the call that set them up.
struct NotificationsPresenter::Kind {
    const char* identifier;
    const char* title;
    const char* analyticsCategory;
    const char* analyticsAction;
    // Handed to analytics as it stands: false for a scan, no value for a cleaning.
    std::optional<bool> required;
};

namespace {

constexpr const char* kNotificationShownLabel = "Shown";
constexpr const char* kNotificationClickedLabel = "Clicked";

// The localised format with its one "%@" replaced by `argument`.
std::string localizedNotificationText(const char* format, const std::string& argument) {
    auto text = DuplicatesDetectionWorkflowModule::localized(format);
    // Only the first mark is replaced, and a translation without one is shown unchanged rather
    // than failing.
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

// How final a way of cleaning is: a file removed is gone, one trashed can come back from the
// Trash, one moved is still where it was moved to.
int finality(FileCleaningOption::Kind kind) {
    // Only the order of the numbers matters: appliedCleaningOption compares them to find the most
    // final way.
    switch (kind) {
        case FileCleaningOption::Kind::moveToFolder:
            return 0;
        case FileCleaningOption::Kind::moveToTrash:
            return 1;
        case FileCleaningOption::Kind::removePermanently:
            return 2;
    }
    return 0;
}

// The results are keys of the string table, each with one "%@" for the size.
const char* cleanSubtitleFormat(FileCleaningOption::Kind kind) {
    switch (kind) {
        case FileCleaningOption::Kind::moveToFolder:
            return "Moved %@ of duplicates";
        case FileCleaningOption::Kind::moveToTrash:
            return "Trashed %@ of duplicates";
        case FileCleaningOption::Kind::removePermanently:
            return "Removed %@ of duplicates";
    }
    return "Trashed %@ of duplicates";
}

// Without a readable mount table no volume is known, and the rules' own option names the verb.
CleaningRules::VolumeLookup systemVolumeLookup() {
    auto mounts = fs::MountTable::read(fs::SystemRoots::live());
    if (!mounts) return {};
    // The table moves into shared ownership, so the lookup can go on using it after this function
    // returns.
    return CleaningRules::volumeLookup(std::make_shared<const fs::MountTable>(std::move(*mounts)));
}

}  // namespace

const NotificationsPresenter::Kind& NotificationsPresenter::scanKind() {
    static const Kind kind{kScanNotificationIdentifier, "Scan Completed", "Scan Results", "Scan Completed Notification", false};
    return kind;
}

const NotificationsPresenter::Kind& NotificationsPresenter::cleanKind() {
    static const Kind kind{kCleanNotificationIdentifier, "Clean Completed", "Cleanup Results", "Clean Completed Notification", std::nullopt};
    return kind;
}

// context_ is made from environment_ and releasePool_, which the class declares before it.
// Subscribing waits for the body, when the members the callbacks use are all in place.
NotificationsPresenter::NotificationsPresenter(std::shared_ptr<AnalyticsTracker> analyticsTracker,
                                               std::shared_ptr<UserNotificationRouter> userNotificationRouter, Environment environment)
    : analyticsSender_(std::make_shared<NotificationsAnalyticsSender>(std::move(analyticsTracker))),
      userNotificationRouter_(std::move(userNotificationRouter)),
      environment_(std::move(environment)),
      context_(environment_.executor ? environment_.executor : dispatch::mainExecutor(), releasePool_) {
    subscribe(scanKind());
    subscribe(cleanKind());
}

// The callbacks hold a bare `this`, so they are cut off here, while the members still exist.
NotificationsPresenter::~NotificationsPresenter() { releasePool_.drain(); }

void NotificationsPresenter::subscribe(const Kind& kind) {
    // The router replays the last event of the identifier to a new subscriber, at once and on the
    // subscribing thread: that one happened before this presenter and is not its business.
    auto subscribing = std::make_shared<std::atomic<bool>>(true);
    // The immediate executor runs the observer inside the router's own call, so the replayed event
    // meets the flag while it is still true. Observing through context_ directly could deliver the
    // replay after the flag was cleared, and it would count as a click. The flag is shared because
    // the observer outlives this function.
    userNotificationRouter_->channel(kind.identifier)
        .onUpdate(dispatch::immediateExecutor(), [this, &kind, subscribing, context = context_](const UserNotificationRouter::Event& event) {
            if (subscribing->load()) return;
            // The event is copied, since its reference need not last until the executor's turn.
            context.execute([this, &kind, event] { handle(kind, event); });
        });
    subscribing->store(false);
}

void NotificationsPresenter::presentScanCompletedNotification(std::int64_t foundSize) {
    // Zero and negative sizes take the fixed sentence; from 1 byte up the size is written into the
    // text.
    const auto subtitle = foundSize < 1 ? DuplicatesDetectionWorkflowModule::localized("No duplicates found")
                                        : localizedNotificationText("Found %@ of duplicates", fileStyleByteCountText(foundSize));
    post(scanKind(), subtitle);
}

void NotificationsPresenter::presentCleanCompletedNotification(const CleaningResult& result) {
    const auto cleanedSize = result.progress.sizeOfSuccededItems;
    if (cleanedSize < 1) return;
    // If the files were trashed and the size reads "5 MB", the English subtitle is "Trashed 5 MB
    // of duplicates".
    post(cleanKind(), localizedNotificationText(cleanSubtitleFormat(appliedCleaningOption(result)), fileStyleByteCountText(cleanedSize)));
}

// Finds the way of cleaning the subtitle names. Missing rules, or rules without an option, fall
// back to the defaults, so there is always an option to start from.
FileCleaningOption::Kind NotificationsPresenter::appliedCleaningOption(const CleaningResult& result) const {
    const auto& rules = result.cleaningRules ? result.cleaningRules : CleaningRules::defaultRules();
    const auto& box = rules->cleaningOption() ? rules->cleaningOption() : FileCleaningOptionBox::defaultBox();
    const auto ruled = box->boxed().kind();
    // Without exceptions by volume the rules' own option held throughout, and without cleaned
    // files there is nothing to look up; returning here also spares reading the mount table.
    if (rules->overridenCleaningOptionByVolumePath().empty() || result.cleanedURLs.empty()) return ruled;
    const auto volumeOf = environment_.volumeLookup ? environment_.volumeLookup() : systemVolumeLookup();
    // Starts empty rather than at `ruled`, so the rules' own option counts only if a file really
    // went that way. If the rules remove (2) but every cleaned file lay on a volume set to trash
    // (1), the result is trash. If the rules move (0) and one file of many was trashed, the result
    // is also trash.
    std::optional<FileCleaningOption::Kind> applied;
    for (const auto& url : result.cleanedURLs) {
        const auto option = rules->cleaningOptionForURL(url, volumeOf);
        const auto kind = option ? option->boxed().kind() : ruled;
        if (!applied || finality(kind) > finality(*applied)) applied = kind;
    }
    return applied.value_or(ruled);
}

void NotificationsPresenter::post(const Kind& kind, const std::string& subtitle) {
    UserNotification notification;
    notification.identifier = kind.identifier;
    notification.title = DuplicatesDetectionWorkflowModule::localized(kind.title);
    notification.informativeText = subtitle;
    // Both removals come before the delivery: the new notification has the same identifier, and
    // removing by it afterwards would take the new one away too.
    userNotificationRouter_->removeScheduledNotifications(kind.identifier);
    userNotificationRouter_->removeDeliveredNotifications(kind.identifier);
    userNotificationRouter_->userNotificationCenter()->deliverNotification(
        notification, context_.bind([this, &kind](bool shown) {
            if (shown) report(kind, kNotificationShownLabel);
        }));
}

void NotificationsPresenter::handle(const Kind& kind, const UserNotificationRouter::Event& event) {
    // The display is already reported from the answer to the delivery in `post`. Every other kind
    // of event is handled as a click.
    if (event.kind == UserNotificationRouter::EventKind::delivered) return;
    report(kind, kNotificationClickedLabel);
    userNotificationRouter_->userNotificationCenter()->removeDeliveredNotification(event.notification);
}

void NotificationsPresenter::report(const Kind& kind, const char* label) {
    analyticsSender_->trackCustomEvent(kind.analyticsCategory, kind.analyticsAction, std::string(label), std::nullopt, std::nullopt, {}, {},
                                       kind.required);
}

}  // namespace quorin
