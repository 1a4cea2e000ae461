/*
 * Turns the outlet lists into setters and answers, item by item, whether a menu item is enabled.
 * An item reaches validation carrying its command as a dynamic property, except the newsletter
 * item, which is recognised by its outlet pointer. So setCommand and the outlet setters have to
 * run before the first validation. The facts are fixed at construction, while the tutorial state,
 * the subscription and modality are read afresh on each call.
 */
#include "app/Sources/Application/MainMenu/MainMenuController.h"

#include <QApplication>

#include "SpecificTools/Sources/Globals.h"
#include "SpecificTools/Sources/WebLinks/TDSConfiguration.h"
#include "Tools/UI/AccessibilityIdentifier.h"
#include "platform/http/Endpoints.h"

namespace quorin::app {

namespace {

// Stored on the action itself, so the command stays with the item and needs no separate table to
// keep in step.
constexpr const char* kCommandProperty = "quorinApplicationMenuCommand";

// A null object is skipped because the setters also accept null to clear an outlet.
void stamp(QObject* object, const std::string& identifier) {
    if (object) setTzAccessibilityIdentifier(*object, QString::fromStdString(identifier));
}

bool opensWebPage(ApplicationMenuCommand command) {
    switch (command) {
        case ApplicationMenuCommand::moreProducts:
        case ApplicationMenuCommand::contactSupport:
        case ApplicationMenuCommand::suggestFeature:
            return true;
        default:
            return false;
    }
}

}  // namespace

MainMenuValidationFacts MainMenuValidationFacts::running(const http::Endpoints& endpoints,
                                                         std::shared_ptr<const NewsletterSubscriptionStatus> newsletter) {
    return from(endpoints, std::move(newsletter), Globals::isLudvixVersion());
}

MainMenuValidationFacts MainMenuValidationFacts::from(const http::Endpoints& endpoints,
                                                      std::shared_ptr<const NewsletterSubscriptionStatus> newsletter, bool isLudvixVersion) {
    // Both host flags start false, so an endpoint that is not configured keeps its items hidden.
    MainMenuValidationFacts facts;
    facts.newsletter = std::move(newsletter);
    facts.isLudvixVersion = isLudvixVersion;
    facts.hasSubscriptionHost = endpoints.isConfigured(NewsletterSubscriptionStatus::kEndpointName);
    facts.hasWebLinksHost = endpoints.isConfigured(TDSConfiguration::kLinksEndpointName);
    return facts;
}

MainMenuController::MainMenuController(MainMenuValidationFacts facts, QObject* parent)
    : QObject(parent), accessibility_(MainMenuAccessibility::instance()), facts_(std::move(facts)) {}

MainMenuController::~MainMenuController() = default;

// For example, the row (scan, scanRootMenu, ScanRootMenu) becomes setScanRootMenu, which stamps
// accessibility_->scan().baseIdentifier() and stores the menu in scanRootMenu_. A menu replaced
// this way keeps the identifier it was given.
#define QUORIN_DEFINE_ROOT_OUTLET(section, outlet, Outlet)  \
    void MainMenuController::set##Outlet(QMenu* menu) {      \
        stamp(menu, accessibility_->section().baseIdentifier()); \
        outlet##_ = menu;                                    \
    }
QUORIN_MAIN_MENU_ROOT_OUTLETS(QUORIN_DEFINE_ROOT_OUTLET)
#undef QUORIN_DEFINE_ROOT_OUTLET

#define QUORIN_DEFINE_ITEM_OUTLET(section, outlet, Outlet, getter) \
    void MainMenuController::set##Outlet(QAction* item) {           \
        stamp(item, accessibility_->section().getter());             \
        outlet##_ = item;                                           \
    }
QUORIN_MAIN_MENU_ITEM_OUTLETS(QUORIN_DEFINE_ITEM_OUTLET)
#undef QUORIN_DEFINE_ITEM_OUTLET

void MainMenuController::setCommand(QAction& item, ApplicationMenuCommand command) {
    item.setProperty(kCommandProperty, static_cast<int>(command));
}

// The validity test must precede the conversion: an item without the property would convert to 0,
// which is the value of about.
std::optional<ApplicationMenuCommand> MainMenuController::commandOf(const QAction& item) {
    const QVariant value = item.property(kCommandProperty);
    if (!value.isValid()) return std::nullopt;
    return static_cast<ApplicationMenuCommand>(value.toInt());
}

// Looks at the whole application, so a modal widget of one window disables items for all of them.
bool MainMenuController::isModal() const { return QApplication::activeModalWidget() != nullptr; }

// Changes the item's visibility itself but only returns the enabled state, which the caller has to
// apply.
bool MainMenuController::validateMenuItem(QAction& item) const {
    const std::optional<ApplicationMenuCommand> command = commandOf(item);
    if (command == ApplicationMenuCommand::rateOnMAS) {
        item.setVisible(false);
        return false;
    }
    // Matched by pointer, so an item merely marked with the subscribe command but never passed to
    // setSubscribeMenuItem falls through to the general rule.
    if (&item == subscribeMenuItem_.data()) {
        // The controller is held weakly; once it is gone, the tutorial counts as not running.
        const auto controller = applicationController_.lock();
        const bool hidden = (controller && controller->tutorialIsActive()) ||
                            (facts_.newsletter && facts_.newsletter->subscribed()) || facts_.isLudvixVersion ||
                            !facts_.hasSubscriptionHost;
        item.setVisible(!hidden);
        return !hidden;
    }
    if (command && opensWebPage(*command) && !facts_.hasWebLinksHost) {
        item.setVisible(false);
        return false;
    }
    // Undoes an earlier hide, since visibility persists on the action between validations.
    item.setVisible(true);
    return !isModal();
}

}  // namespace quorin::app
