#pragma once
// Where every click of the monitor's interface ends: the finding actions go to the engine's store,
// the application actions to the application, and each sends its analytics events.
//
// Called on the main thread; every completion is called at most once and always on the main
// thread, whoever answered. An action whose collaborator is gone skips that collaborator (its
// completion is then not called) and still sends its events.

#include <functional>
#include <memory>
#include <vector>

#include "DuplicatesMonitor/Sources/Actions/StorageActionsHandler.h"
#include "DuplicatesMonitor/Sources/Analytics/EventSource.h"
#include "DuplicatesMonitor/Sources/Findings/RecentDuplicate.h"
#include "platform/error/Result.h"
#include "Tools/Sources/RouterActionSender.h"
#include "platform/objectstore/ObjectID.h"

namespace quorin {

class DuplicatesMonitorAnalyticsSenderImpl;
class FileManagerRevealer;
class PreferencesProvider;
class QNMainAppActionsHandler;

class DuplicatesMonitorActionsHandler {
public:
    using ItemCompletion = std::function<void(Result<RecentDuplicatePtr>)>;
    using ReviewCompletion = std::function<void(Result<void>)>;

    virtual ~DuplicatesMonitorActionsHandler() = default;

    virtual void revealInFinder(const RecentDuplicatePtr& duplicate, EventSource source, ItemCompletion completion) = 0;
    virtual void deleteDuplicate(const RecentDuplicatePtr& duplicate, EventSource source, ItemCompletion completion) = 0;
    virtual void revert(const RecentDuplicatePtr& duplicate, EventSource source, ItemCompletion completion) = 0;
    virtual void ignore(const RecentDuplicatePtr& duplicate, EventSource source, ItemCompletion completion) = 0;
    virtual void unignore(const RecentDuplicatePtr& duplicate, ItemCompletion completion) = 0;
    virtual void reviewAll(EventSource source, ReviewCompletion completion) = 0;
    virtual void review(const std::vector<objectstore::ObjectID>& ids, EventSource source, ReviewCompletion completion) = 0;
    virtual void review(const RecentDuplicatePtr& duplicate, EventSource source, ItemCompletion completion) = 0;
    virtual void help(EventSource source) = 0;
    virtual void openScanResults(RouterActionSender sender = RouterActionSender::automatic) = 0;
    virtual void scanNow(RouterActionSender sender = RouterActionSender::automatic) = 0;
    virtual void openApp(EventSource source) = 0;
    virtual void openPreferences(EventSource source) = 0;
    virtual void goBackToReview() = 0;
    virtual void checkForUpdatesIfNeeded() = 0;
    virtual void terminate() = 0;
};

class DuplicatesMonitorActionsHandlerImpl final : public DuplicatesMonitorActionsHandler,
                                                  public std::enable_shared_from_this<DuplicatesMonitorActionsHandlerImpl> {
public:
    static std::shared_ptr<DuplicatesMonitorActionsHandlerImpl> make(std::weak_ptr<QNMainAppActionsHandler> mainAppActionsHandler,
                                                                     std::shared_ptr<PreferencesProvider> preferencesProvider,
                                                                     std::shared_ptr<DuplicatesMonitorAnalyticsSenderImpl> analyticsSender,
                                                                     std::shared_ptr<FileManagerRevealer> revealer);

    // Empty until the engine exists; set by the manager when it arrives.
    void setStorageActionsHandler(std::weak_ptr<StorageActionsHandler> handler) { storageActionsHandler_ = std::move(handler); }

    void revealInFinder(const RecentDuplicatePtr& duplicate, EventSource source, ItemCompletion completion) override;
    void deleteDuplicate(const RecentDuplicatePtr& duplicate, EventSource source, ItemCompletion completion) override;
    void revert(const RecentDuplicatePtr& duplicate, EventSource source, ItemCompletion completion) override;
    void ignore(const RecentDuplicatePtr& duplicate, EventSource source, ItemCompletion completion) override;
    void unignore(const RecentDuplicatePtr& duplicate, ItemCompletion completion) override;
    void reviewAll(EventSource source, ReviewCompletion completion) override;
    void review(const std::vector<objectstore::ObjectID>& ids, EventSource source, ReviewCompletion completion) override;
    void review(const RecentDuplicatePtr& duplicate, EventSource source, ItemCompletion completion) override;
    void help(EventSource source) override;
    void openScanResults(RouterActionSender sender = RouterActionSender::automatic) override;
    void scanNow(RouterActionSender sender = RouterActionSender::automatic) override;
    void openApp(EventSource source) override;
    void openPreferences(EventSource source) override;
    void goBackToReview() override;
    void checkForUpdatesIfNeeded() override;
    void terminate() override;

private:
    DuplicatesMonitorActionsHandlerImpl(std::weak_ptr<QNMainAppActionsHandler> mainAppActionsHandler,
                                        std::shared_ptr<PreferencesProvider> preferencesProvider,
                                        std::shared_ptr<DuplicatesMonitorAnalyticsSenderImpl> analyticsSender,
                                        std::shared_ptr<FileManagerRevealer> revealer);

    // Ignores (adding) or unignores the finding in the store, then edits the ignore list to match;
    // false when the preferences refuse the location (the completion then has the error).
    bool editIgnoreList(const RecentDuplicatePtr& duplicate, bool adding, ItemCompletion completion);
    using ReviewRequest = std::function<void(StorageActionsHandler&, StorageActionsHandler::ReviewCompletion)>;
    void requestReview(const ReviewRequest& request, std::function<void(Result<void>)> completion);
    void sendReviewEvents(const char* action, EventSource source);

    std::weak_ptr<QNMainAppActionsHandler> mainAppActionsHandler_;
    std::weak_ptr<StorageActionsHandler> storageActionsHandler_;
    const std::shared_ptr<PreferencesProvider> preferencesProvider_;
    const std::shared_ptr<DuplicatesMonitorAnalyticsSenderImpl> analyticsSender_;
    const std::shared_ptr<FileManagerRevealer> revealer_;
};

// Where a finding is for the ignore list: its bookmarked location, else its path's.
FileUrl recentDuplicateLocation(const RecentDuplicate& duplicate);

}  // namespace quorin
