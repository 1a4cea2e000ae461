#pragma once
// Holds the main menu's menus and items that the application reaches, stamps each with its fixed
// accessibility identifier (its object name, so automation finds "Quit" whatever the language)
// when it is handed over, and decides which of the application controller's items are shown and
// enabled.
//
// Validation of an application-controller item (the first rule that matches decides):
// 1. the rating item is hidden and disabled;
// 2. the newsletter item is hidden while the tutorial runs, once the user has subscribed, in the
//    Ludvix-store edition, and when the endpoints file names no subscription host; enabled exactly
//    when shown;
// 3. the items that open one of the maker's web pages are hidden when the endpoints file has no
//    link host (nothing could be opened); enabled when shown and no window is modal;
// 4. every other item is shown, and enabled exactly when no window is modal.
//
// Outlets hold their objects weakly: a menu or item the toolkit deletes reads as none. Main thread.

#include <memory>
#include <optional>

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include "SpecificTools/Sources/Accessibility/MainMenuAccessibility.h"
#include "app/Sources/Application/MainMenu/MainMenuApplicationController.h"
#include "app/Sources/Application/MainMenu/MainMenuOutlets.h"
#include "app/Sources/Application/MainMenu/NewsletterSubscriptionStatus.h"

namespace quorin::http {
class Endpoints;
}

namespace quorin::app {

// What validation reads besides the application controller.
struct MainMenuValidationFacts {
    std::shared_ptr<const NewsletterSubscriptionStatus> newsletter;  // none: not subscribed
    bool isLudvixVersion = false;
    bool hasSubscriptionHost = false;
    bool hasWebLinksHost = false;

    // The hosts of `endpoints` and the given edition.
    static MainMenuValidationFacts from(const http::Endpoints& endpoints, std::shared_ptr<const NewsletterSubscriptionStatus> newsletter,
                                        bool isLudvixVersion);
    // The same for the running application's edition.
    static MainMenuValidationFacts running(const http::Endpoints& endpoints,
                                           std::shared_ptr<const NewsletterSubscriptionStatus> newsletter);
};

class MainMenuController final : public QObject {
    Q_OBJECT
public:
    explicit MainMenuController(MainMenuValidationFacts facts = {}, QObject* parent = nullptr);
    ~MainMenuController() override;

    const std::shared_ptr<const MainMenuAccessibility>& accessibility() const { return accessibility_; }
    const MainMenuValidationFacts& facts() const { return facts_; }

    std::shared_ptr<MainMenuApplicationController> applicationController() const { return applicationController_.lock(); }
    void setApplicationController(std::weak_ptr<MainMenuApplicationController> controller) {
        applicationController_ = std::move(controller);
    }

    // Each setter stamps the object's identifier first, then keeps it; none only clears the outlet.
#define QUORIN_DECLARE_ROOT_OUTLET(section, outlet, Outlet) \
    QMenu* outlet() const { return outlet##_; }              \
    void set##Outlet(QMenu* menu);
    QUORIN_MAIN_MENU_ROOT_OUTLETS(QUORIN_DECLARE_ROOT_OUTLET)
#undef QUORIN_DECLARE_ROOT_OUTLET
#define QUORIN_DECLARE_ITEM_OUTLET(section, outlet, Outlet, getter) \
    QAction* outlet() const { return outlet##_; }                    \
    void set##Outlet(QAction* item);
    QUORIN_MAIN_MENU_ITEM_OUTLETS(QUORIN_DECLARE_ITEM_OUTLET)
#undef QUORIN_DECLARE_ITEM_OUTLET

    // Marks `item` as one the application controller carries out.
    static void setCommand(QAction& item, ApplicationMenuCommand command);
    static std::optional<ApplicationMenuCommand> commandOf(const QAction& item);

    // Whether `item` is enabled now; may show or hide it. For application-controller items.
    bool validateMenuItem(QAction& item) const;

private:
    bool isModal() const;

    std::shared_ptr<const MainMenuAccessibility> accessibility_;
    MainMenuValidationFacts facts_;
    std::weak_ptr<MainMenuApplicationController> applicationController_;
#define QUORIN_ROOT_OUTLET_FIELD(section, outlet, Outlet) QPointer<QMenu> outlet##_;
    QUORIN_MAIN_MENU_ROOT_OUTLETS(QUORIN_ROOT_OUTLET_FIELD)
#undef QUORIN_ROOT_OUTLET_FIELD
#define QUORIN_ITEM_OUTLET_FIELD(section, outlet, Outlet, getter) QPointer<QAction> outlet##_;
    QUORIN_MAIN_MENU_ITEM_OUTLETS(QUORIN_ITEM_OUTLET_FIELD)
#undef QUORIN_ITEM_OUTLET_FIELD
};

}  // namespace quorin::app
