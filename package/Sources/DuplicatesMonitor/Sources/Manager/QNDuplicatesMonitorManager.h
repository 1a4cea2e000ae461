#pragma once
// The application's Duplicates Monitor: turns the user's permission and the application's mode
// into engine states, filters the locations the application hands it before the engine watches
// them, asks the shell for the monitor's introduction while the user has not decided, keeps the
// monitor's windows (made through the view factory) and sends the manager's analytics events.
//
// The engine arrives later, through a future (after the crash guard processed the launch and the
// store opened); what needs it waits on the future. Switching on, off, pausing, resuming and the
// end of a review reach the engine in call order through one serial queue, so a resume never
// overtakes its pause and a pause never lands after a switch-off. Main thread only.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesMonitorManager.h"
#include "DuplicatesMonitor/Sources/Manager/DuplicatesMonitorViews.h"
#include "DuplicatesMonitor/Sources/Manager/MonitorEngine.h"
#include "platform/dispatch/Future.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/kv/Binding.h"

namespace quorin {

class DuplicatesMonitorActionsHandlerImpl;
class DuplicatesMonitorAnalyticsSenderImpl;
class FileManagerRevealer;
class MixedPreferences;
class QNDuplicatesMonitorServiceLocator;
class QNDuplicatesMonitorSessionInfoProvider;

class QNDuplicatesMonitorManager final : public DuplicatesMonitorManager,
                                         public DuplicatesMonitorErrorPresenter,
                                         public std::enable_shared_from_this<QNDuplicatesMonitorManager> {
    struct Key {};

public:
    static constexpr const char* kStatusItemIconIndexKey = "statusItemIconIndex";

    struct Dependencies {
        std::shared_ptr<QNDuplicatesMonitorServiceLocator> serviceLocator;
        dispatch::Future<std::shared_ptr<MonitorEngine>> engine;
        std::shared_ptr<DuplicatesMonitorAnalyticsSenderImpl> analyticsSender;
        std::shared_ptr<QNDuplicatesMonitorSessionInfoProvider> sessionInfoProvider;
        std::shared_ptr<DuplicatesMonitorViewFactory> views;
        std::shared_ptr<FileManagerRevealer> revealer;
        // Where the serial control queue runs; the background pool when null.
        dispatch::ExecutorPtr controlTarget;
    };

    static std::shared_ptr<QNDuplicatesMonitorManager> make(Dependencies dependencies);
    QNDuplicatesMonitorManager(Key, Dependencies dependencies);
    ~QNDuplicatesMonitorManager() override;

    // --- DuplicatesMonitorManager
    void pause() override;
    void resume() override;
    void updateAutomaticThresholdSize(std::int64_t size) override;
    void add(const std::vector<ScanLocationPtr>& locations, std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage,
             const SharedFileUrlSet& cleanedURLs, bool shouldNotifyUser, bool wasAddedManually) override;
    std::shared_ptr<QNDuplicatesMonitorManagerDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QNDuplicatesMonitorManagerDelegate> delegate) override { delegate_ = std::move(delegate); }
    bool isMonitorEnabled() const override { return isMonitorEnabled_; }
    void setIsMonitorEnabled(bool enabled) override;
    bool canPerformHeavyActivities() const override { return canPerformHeavyActivities_; }
    void setCanPerformHeavyActivities(bool allowed) override;
    std::vector<ScanLocationPtr> scanLocations() const override;
    void remove(const std::vector<ScanLocationPtr>& locations) override;
    void finishReview() override;
    void showDebugWindow() override;

    void start() override;
    void stop() override;
    void scanRulesDidChange() override;
    void autoselectionRulesDidChange() override;

    // 0, 1 and 2 force the icon's state (default, busy, badge); anything else shows the default.
    // Read back as written.
    std::int64_t statusItemIconIndex() const { return statusItemIconIndex_; }
    void setStatusItemIconIndex(std::int64_t index);

    // --- the monitor's introduction
    void openMainWindow();
    void learnMore();
    void trackPopupShown(const std::string& label);
    void trackPopupDismissed();
    // Permission 0 becomes 1; `callback` runs once the engine exists, only if the monitor is enabled.
    void enableDuplicateMonitor(std::function<void()> callback);
    // Watches the folders (switching the monitor on while the user has not decided); `callback`
    // runs once the engine took them. Nothing, and no callback, when none is left to watch.
    void startMonitoring(const std::vector<FileUrl>& folders, std::function<void()> callback);
    void cancellableIntroShown() {}
    void cancellableIntroDismissed() {}
    void cancellableIntroCancelButtonPressed() {}
    void cancellableIntroGreatButtonPressed();
    void cancellableIntroDoNotShowChecked(bool checked);

    // --- DuplicatesMonitorErrorPresenter
    void presentError(const Error& error) override;

    std::shared_ptr<MonitorEngine> engine() const { return engine_; }
    const std::shared_ptr<DuplicatesMonitorActionsHandlerImpl>& actionsHandler();

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    void setUp();
    void fetchEngine();
    void applyEngineState();
    void applyStatusItemVisibility();
    // On the engine, in call order with the other control calls.
    void control(std::function<void(MonitorEngine&)> call);
    // With the engine on the main thread once it exists.
    void withEngine(std::function<void(QNDuplicatesMonitorManager&, const std::shared_ptr<MonitorEngine>&)> work);
    void addKept(const std::shared_ptr<MonitorEngine>& engine, std::vector<ScanLocationPtr> kept, bool shouldNotifyUser,
                 bool wasAddedManually);
    // Those given whose folder exists, is not ignored and (with `known`) is not watched yet.
    std::vector<ScanLocationPtr> locationsToWatch(const std::vector<ScanLocationPtr>& locations, const MonitorEngine* known) const;
    std::shared_ptr<MixedPreferences> mixedPreferences() const;
    const std::shared_ptr<DuplicatesMonitorNotificationManager>& notificationManager();

    const std::shared_ptr<QNDuplicatesMonitorServiceLocator> serviceLocator_;
    const dispatch::Future<std::shared_ptr<MonitorEngine>> engineFuture_;
    const std::shared_ptr<DuplicatesMonitorAnalyticsSenderImpl> analyticsSender_;
    const std::shared_ptr<QNDuplicatesMonitorSessionInfoProvider> sessionInfoProvider_;
    const std::shared_ptr<DuplicatesMonitorViewFactory> views_;
    const std::shared_ptr<FileManagerRevealer> revealer_;
    const std::shared_ptr<dispatch::SerialQueue> controlQueue_;
    MonitorEngine::PathSet ignoredUserDirectories_;
    std::shared_ptr<MonitorEngine> engine_;
    std::weak_ptr<QNDuplicatesMonitorManagerDelegate> delegate_;
    std::shared_ptr<DuplicatesMonitorNotificationManager> notificationManager_;
    std::shared_ptr<DuplicatesMonitorStatusItemManager> statusItemManager_;
    std::shared_ptr<DuplicatesMonitorMainWindowManager> mainWindowManager_;
    std::optional<dispatch::Future<std::shared_ptr<DuplicatesMonitorDebugWindow>>> debugWindow_;
    std::shared_ptr<DuplicatesMonitorActionsHandlerImpl> actionsHandler_;
    std::atomic<bool> isEngineFetched_{false};
    bool isMonitorEnabled_ = false;
    bool canPerformHeavyActivities_ = false;
    std::int64_t statusItemIconIndex_ = 0;
    kv::Binding statusItemIconBinding_;
};

}  // namespace quorin
