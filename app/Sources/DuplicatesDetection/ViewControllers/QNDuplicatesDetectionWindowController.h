#pragma once
// QNDuplicatesDetectionWindowController: the shell of one detection workflow's window. It makes the
// window with its toolbar (the back button, a spacer, the grid/list segments, the search field,
// the import of copied locations) and the content controller, follows the frontend's presented
// screen and phase, and is where every control of the window sends: each action goes to the
// router with the kind of control that sent it, and only while the router's validation of it is
// enabled, since neither the router nor the frontend checks again.
//
// What shows follows the validations: the toolbar items and the main menu's router items are
// hidden at 0, shown disabled at 1 and enabled at 2, updated whenever the router announces a
// change (and the menus again as they open, for the answers it does not announce). Outside the
// routing table a main-menu item is hidden and disabled; the import is enabled while the private
// clipboard names files.
//
// Closing asks the router's listeners unless the login item keeps the application running: a
// listener may hold the close and let it go later (the window then closes once, without asking
// again) or cancel it (the window stays). Escape presses the back button, except while the
// achievements popover holds the window (deactivate … activate).
//
// Main thread only. Late answers (the close hand-shake) do nothing once the controller is gone.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QRect>

#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesMonitorReviewSpec.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "Tools/Sources/RouterActionSender.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionWindowRoutes.h"
#include "platform/dispatch/Executor.h"
#include "platform/kv/Subscription.h"

class QAction;
class QClipboard;
class QLineEdit;
class QPushButton;
class QScreen;
class QShortcut;
class QToolBar;
class QToolButton;
class QUrl;
class QWidgetAction;

namespace quorin {

class DuplicatesDetectionRouter;
class QNDuplicatesDetectionWindow;
class QNDuplicatesDetectionWindowApplicationController;
class SoundEngine;
class TDSService;

class QNDuplicatesDetectionWindowController final : public QObject {
    Q_OBJECT
public:
    using FrontendPtr = QNDuplicatesDetectionViewController::FrontendPtr;
    using ScreenPtr = QNDuplicatesDetectionViewController::ScreenPtr;
    using Sender = std::optional<RouterSenderInfo>;

    struct Environment {
        QNDuplicatesDetectionViewController::Environment content;
        // None: no sounds.
        std::shared_ptr<SoundEngine> sounds;
        std::weak_ptr<QNDuplicatesDetectionWindowApplicationController> applicationController;
        // None: the login item service of this process.
        std::function<bool()> isLoginItemEnabled;
        // Where a deferred close is answered; none: the main loop.
        dispatch::ExecutorPtr mainExecutor;
        // None: the application's clipboard.
        QClipboard* clipboard = nullptr;
        // None: the application's beep.
        std::function<void()> beep;
        // The main menu's revalidation, run after every announced change of a validation.
        std::function<void()> revalidateMenus;
        // None: positions apply except on Wayland.
        std::optional<bool> windowPositionApplies;
        // The maker's help pages; none: no page opens.
        std::shared_ptr<const TDSService> links;
        // None: the desktop's handler of the URL.
        std::function<void(const QUrl&)> openUrl;
    };

    // The toolbar's items, in order, while no achievement notice shows.
    static constexpr int kToolbarItemCount = 5;
    static constexpr int kViewModeItemIndex = 2;
    static constexpr int kSearchItemIndex = 3;

    explicit QNDuplicatesDetectionWindowController(Environment environment, QObject* parent = nullptr);
    ~QNDuplicatesDetectionWindowController() override;

    QNDuplicatesDetectionWindow* window() const { return window_; }
    QNDuplicatesDetectionViewController& contentViewController() const { return *content_; }
    QToolBar* toolbar() const { return toolbar_; }
    QPushButton* backButton() const { return backButton_; }
    QLineEdit* searchField() const { return searchField_; }
    QWidgetAction* searchToolbarItem() const { return searchItem_; }
    QWidgetAction* viewModeToolbarItem() const { return viewModeItem_; }
    QAction* pasteToolbarItem() const { return pasteItem_; }
    // The grid (0) and list (1) segments.
    QToolButton* viewModeSegment(int index) const;

    // --- the workflow (set after the window is made; the content follows it too)
    const FrontendPtr& presentationFrontend() const { return presentationFrontend_; }
    void setPresentationFrontend(FrontendPtr frontend);
    std::shared_ptr<DuplicatesDetectionRouter> router() const;
    const ScreenPtr& currentScreen() const { return currentScreen_; }
    // 0 while the scan results show the grid, else 1.
    int scanResultsModeIndex() const;
    // The scan-results phase's, while it is the current phase; else empty. Setting it filters.
    std::string filteringString() const;
    void setFilteringString(const std::string& text);

    bool isRestored() const { return restored_; }
    void setRestored(bool restored) { restored_ = restored; }
    bool didPresentWindow() const { return didPresentWindow_; }
    bool isImmediateTerminationAllowed() const { return immediateTerminationAllowed_; }
    bool isDuplicatesMonitorReviewMode() const { return reviewMode_; }
    void setDuplicatesMonitorReviewMode(bool reviewMode) { reviewMode_ = reviewMode; }

    // --- actions: each is sent only while its validation is enabled; answers whether it was.
    RouterValidationResult validationOf(QNDetectionWindowAction action) const;
    bool perform(QNDetectionWindowAction action, const Sender& sender, const FilteringCriterionBoxPtr& criterion = nullptr);
    // The grid/list segments: always as a button, grid for segment 0.
    bool toggleLayout(int selectedSegment);
    bool performBackAction(const Sender& sender);
    // The title the main menu shows for an item of this window, when it is not the item's own.
    std::optional<QString> titleOfMenuCommand(app::DetectionMenuCommand command) const;
    RouterValidationResult validateMenuCommand(app::DetectionMenuCommand command) const;
    // `sender`: a menu item or a key press.
    void performMenuCommand(app::DetectionMenuCommand command, RouterActionSender sender = RouterActionSender::menuItem);
    // Shows the toolbar items as the validations say now.
    void refreshToolbarItems();

    // --- the private clipboard (looked at as it changes)
    bool hasURLsInPasteboard() const;
    std::vector<FileUrl> URLsFromPasteboard() const;
    // Adds the acceptable ones as scan locations; beeps when none is.
    void paste();

    // --- life of the window
    void showWindow();
    // The achievements popover takes the window over, and gives it back.
    void deactivate();
    void activate();
    void startReview(const DuplicatesMonitorReviewSpec& spec);
    void toggleAchievements(QWidget& sender);
    // The help page of a badge's fact ("hardlink"); false when no page could be built.
    bool openSpecificationLabelInfo(const std::string& linkName);

    // --- the achievement notices beside the achievements button
    void achievementButtonWillShowNotification();
    void achievementButtonDidShowNotification(QWidget& button);
    void achievementButtonDidHideNotification();

    // --- the window's notices (QNDuplicatesDetectionWindow sends them)
    bool windowShouldClose();
    void windowWillClose();
    void windowDidBecomeKey();
    void windowDidResignKey();
    void windowDidBecomeExposed();

    // The window's frame kept inside `screen`'s visible part (the window's screen when none).
    QRect constrainFrameRect(const QRect& frame, QScreen* screen = nullptr) const;

private:
    void buildWindow();
    void followFrontend();
    void followRouter();
    void followScreen();
    void refreshSearchField();
    void refreshViewModeSegments();
    void refreshBackButton();
    void validationsChanged();
    void clipboardDidChange();
    void setActive(bool active);
    void setItemState(QAction& item, RouterValidationResult validation);
    void callRouter(QNDetectionWindowAction action, RouterActionSender sender, const FilteringCriterionBoxPtr& criterion);
    std::shared_ptr<kv::Object> scanResultsPhase() const;

    Environment environment_;
    std::unique_ptr<QNDuplicatesDetectionViewController> content_;
    QNDuplicatesDetectionWindow* window_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QWidgetAction* backItem_ = nullptr;
    QWidgetAction* spacerItem_ = nullptr;
    QWidgetAction* viewModeItem_ = nullptr;
    QWidgetAction* searchItem_ = nullptr;
    QAction* pasteItem_ = nullptr;
    QToolButton* segments_[2] = {nullptr, nullptr};
    QShortcut* escape_ = nullptr;

    FrontendPtr presentationFrontend_;
    ScreenPtr currentScreen_;
    std::shared_ptr<DuplicatesDetectionRouter> observedRouter_;
    std::vector<kv::Subscription> frontendObservations_;
    std::vector<kv::Subscription> routerObservations_;
    std::vector<kv::Subscription> screenObservations_;

    bool restored_ = false;
    bool didPresentWindow_ = false;
    bool immediateTerminationAllowed_ = true;
    bool reviewMode_ = false;
    bool closePending_ = false;
    bool updatingSearchField_ = false;
    bool pasteboardHasURLs_ = false;
};

}  // namespace quorin
