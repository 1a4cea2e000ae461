/*
 * Checks the main menu controller without a menu bar: plain menus and actions are put into its
 * outlets, then its validation is asked directly. Outlet checks run from a table built out of the
 * same lists of outlets for every row, comparing object names with the controller's accessibility
 * tree. Validation checks build a controller from facts about the newsletter, the edition and the
 * hosts, register items, and call the validation before reading visibility, because that call is
 * what updates the item. The fakes' public flags are changed between calls to show that the answer
 * follows the current state.
 */
#include "app/Sources/Application/MainMenu/MainMenuController.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>

#include "SpecificTools/Sources/WebLinks/TDSConfiguration.h"
#include "platform/http/Endpoints.h"

#include "app/tests/MainMenuTestDoubles.h"

namespace quorin::app {
namespace {

using menutest::FakeApplicationController;
using menutest::FakeNewsletter;

// One outlet with its type erased: set and get speak of QObject, so menus and actions can go
// through the same loop. The identifier is read from an accessibility tree passed in, which lets
// the test use the controller's own tree.
struct OutletRow {
    const char* outlet;
    std::function<void(MainMenuController&, QObject*)> set;
    std::function<QObject*(const MainMenuController&)> get;
    std::function<std::string(const MainMenuAccessibility&)> identifier;
};

// Expands the two outlet lists into rows, root menus first. The setters cast with static_cast,
// which checks nothing, so whoever calls a row must hand it a QMenu for a root outlet and a
// QAction for an item outlet.
std::vector<OutletRow> outletRows() {
    std::vector<OutletRow> rows;
#define QUORIN_ROOT_ROW(section, outlet, Outlet)                                                               \
    rows.push_back({#outlet, [](MainMenuController& c, QObject* o) { c.set##Outlet(static_cast<QMenu*>(o)); }, \
                    [](const MainMenuController& c) -> QObject* { return c.outlet(); },                        \
                    [](const MainMenuAccessibility& a) { return a.section().baseIdentifier(); }});
    QUORIN_MAIN_MENU_ROOT_OUTLETS(QUORIN_ROOT_ROW)
#undef QUORIN_ROOT_ROW
#define QUORIN_ITEM_ROW(section, outlet, Outlet, getter)                                                         \
    rows.push_back({#outlet, [](MainMenuController& c, QObject* o) { c.set##Outlet(static_cast<QAction*>(o)); }, \
                    [](const MainMenuController& c) -> QObject* { return c.outlet(); },                          \
                    [](const MainMenuAccessibility& a) { return a.section().getter(); }});
    QUORIN_MAIN_MENU_ITEM_OUTLETS(QUORIN_ITEM_ROW)
#undef QUORIN_ITEM_ROW
    return rows;
}

TEST(MainMenuControllerTests, EachOutletStampsItsIdentifierThenKeepsItAndClearingKeepsTheName) {
    MainMenuController controller;
    const std::vector<OutletRow> rows = outletRows();
    // Nine root menus and 61 items, 70 rows. The count is written out so that an outlet added to
    // or dropped from either list has to be acknowledged here.
    ASSERT_EQ(rows.size(), 9u + 61u);
    for (const OutletRow& row : rows) {
        // The row no longer knows its type, so the ending of the outlet's name decides what to
        // create. A root outlet named otherwise would receive a QAction cast to QMenu.
        const bool isMenu = std::string(row.outlet).ends_with("RootMenu");
        std::unique_ptr<QObject> object = isMenu ? std::unique_ptr<QObject>(new QMenu) : std::make_unique<QAction>(nullptr);
        row.set(controller, object.get());
        EXPECT_EQ(row.get(controller), object.get()) << row.outlet;
        EXPECT_EQ(object->objectName().toStdString(), row.identifier(*controller.accessibility())) << row.outlet;
        EXPECT_TRUE(object->objectName().startsWith(QStringLiteral("main-menu."))) << row.outlet;
        // The object is still alive here, so its name can be read after the outlet lets go of it:
        // clearing must not wipe the identifier.
        row.set(controller, nullptr);
        EXPECT_EQ(row.get(controller), nullptr) << row.outlet;
        EXPECT_EQ(object->objectName().toStdString(), row.identifier(*controller.accessibility())) << row.outlet;
        // The outlet is weak: an object deleted elsewhere reads as none.
        row.set(controller, object.get());
        object.reset();
        EXPECT_EQ(row.get(controller), nullptr) << row.outlet;
    }
    // The loop compares names with the tree that the controller itself uses, so a wrong text in
    // that tree would pass. These two literals pin the actual wording.
    QAction quit;
    controller.setQuitMenuItem(&quit);
    EXPECT_EQ(quit.objectName(), QStringLiteral("main-menu.quorin.quit"));
    QAction putBack;
    controller.setPutBackAll(&putBack);
    EXPECT_EQ(putBack.objectName(), QStringLiteral("main-menu.duplicates.putBackAll"));
}

TEST(MainMenuControllerTests, TheTreeIsTheSharedOneWhenTheControllerIsMade) {
    // The shared tree is replaced only while the controller is constructed and put back before the
    // outlet is set. The name other.scan therefore proves that the controller kept the tree it
    // found at construction. Restoring it before the expectation also leaves the global state
    // intact for later tests if that fails.
    const auto original = MainMenuAccessibility::instance();
    MainMenuAccessibility::setInstance(std::make_shared<const MainMenuAccessibility>("other"));
    MainMenuController controller;
    MainMenuAccessibility::setInstance(original);
    QMenu scan;
    controller.setScanRootMenu(&scan);
    EXPECT_EQ(scan.objectName(), QStringLiteral("other.scan"));
}

// The hosts come from the endpoints file: an entry that is missing, or not a service URL, is no host.
TEST(MainMenuControllerTests, TheHostsAreTheEndpointsFilesEntries) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Both names are declared as URLs, which is why the ftp entry below can be refused while the
    // links entry beside it is still accepted.
    const std::vector<http::EndpointEntry> declared = {{TDSConfiguration::kLinksEndpointName, http::EndpointEntry::Kind::url},
                                                       {NewsletterSubscriptionStatus::kEndpointName, http::EndpointEntry::Kind::url}};
    struct Case {
        const char* json;
        bool links, subscription;
    };
    const Case cases[] = {
        {R"({"links": "https://links.example.com/r", "subscription": "https://news.example.com"})", true, true},
        {R"({"links": "https://links.example.com/r"})", true, false},
        {R"({"subscription": "ftp://news.example.com", "links": "https://links.example.com/r"})", true, false},
        {R"({})", false, false},
    };
    // Each case rewrites the same file from empty, so the short {} of the last case is not
    // followed by remains of the longer text before it.
    for (const Case& c : cases) {
        const QString path = folder.filePath(QStringLiteral("endpoints.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.json);
        // Closing flushes the buffered text; the loader opens the file by its path and could
        // otherwise read it incomplete.
        file.close();
        const auto endpoints = http::Endpoints::load(path.toStdString(), declared, [](const std::string&) {});
        const auto facts = MainMenuValidationFacts::from(endpoints, nullptr, true);
        EXPECT_EQ(facts.hasWebLinksHost, c.links) << c.json;
        EXPECT_EQ(facts.hasSubscriptionHost, c.subscription) << c.json;
        EXPECT_TRUE(facts.isLudvixVersion);
    }
    // With no endpoints at all both hosts are absent, and the edition flag passed as false comes
    // back false, the counterpart of the true passed in the loop.
    const auto none = MainMenuValidationFacts::from(http::Endpoints::none(), nullptr, false);
    EXPECT_FALSE(none.hasWebLinksHost || none.hasSubscriptionHost || none.isLudvixVersion);
}

// The newsletter item is shown only when nothing hides it, and is enabled exactly when shown.
TEST(MainMenuControllerTests, TheNewsletterItemHidesForEachOfItsReasons) {
    struct Case {
        const char* name;
        bool tutorial, subscribed, ludvix, host;
        bool shown;
    };
    // Each row after the first flips exactly one value of the first, so a failure names the one
    // reason that was not honoured.
    const Case cases[] = {
        {"nothing hides it", false, false, false, true, true},
        {"tutorial running", true, false, false, true, false},
        {"already subscribed", false, true, false, true, false},
        {"Ludvix-store edition", false, false, true, true, false},
        {"no subscription host", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        auto newsletter = std::make_shared<FakeNewsletter>();
        newsletter->isSubscribed = c.subscribed;
        // The facts are given by position: newsletter, edition, subscription host, links host.
        // Three of them are bools, so swapping two would still compile.
        MainMenuController controller({newsletter, c.ludvix, c.host, true});
        auto application = std::make_shared<FakeApplicationController>();
        application->tutorial = c.tutorial;
        controller.setApplicationController(application);
        QAction subscribe;
        MainMenuController::setCommand(subscribe, ApplicationMenuCommand::subscribe);
        controller.setSubscribeMenuItem(&subscribe);
        EXPECT_EQ(controller.validateMenuItem(subscribe), c.shown) << c.name;
        EXPECT_EQ(subscribe.isVisible(), c.shown) << c.name;
        // The same command on another item is not the newsletter item: rule 3 governs it.
        QAction other;
        MainMenuController::setCommand(other, ApplicationMenuCommand::subscribe);
        EXPECT_TRUE(controller.validateMenuItem(other)) << c.name;
        EXPECT_TRUE(other.isVisible()) << c.name;
    }
}

// One controller and one item go through two tutorials, so an answer remembered from an earlier
// validation would show up as a failure.
TEST(MainMenuControllerTests, TheTutorialEndingBringsTheNewsletterItemBackUnlessTheUserSubscribedMeanwhile) {
    auto newsletter = std::make_shared<FakeNewsletter>();
    MainMenuController controller({newsletter, false, true, true});
    auto application = std::make_shared<FakeApplicationController>();
    controller.setApplicationController(application);
    QAction subscribe;
    // No command is set on this item: being registered in the outlet is enough for the newsletter
    // rule to apply.
    controller.setSubscribeMenuItem(&subscribe);
    application->tutorial = true;
    EXPECT_FALSE(controller.validateMenuItem(subscribe));
    EXPECT_FALSE(subscribe.isVisible());
    application->tutorial = false;
    EXPECT_TRUE(controller.validateMenuItem(subscribe));
    EXPECT_TRUE(subscribe.isVisible());
    application->tutorial = true;
    controller.validateMenuItem(subscribe);
    // The subscription happens while the tutorial already hides the item, so the end of the
    // tutorial must weigh the other reasons again and not simply show it.
    newsletter->isSubscribed = true;
    application->tutorial = false;
    EXPECT_FALSE(controller.validateMenuItem(subscribe));
    EXPECT_FALSE(subscribe.isVisible());
}

// Around a real modal dialog: the rating item stays hidden, web-page items follow the link host,
// every other item is disabled while the dialog runs, and an item hidden beforehand reappears.
TEST(MainMenuControllerTests, ItemsAreDisabledWhileAModalDialogRunsAndTheRatingItemIsAlwaysHidden) {
    for (const bool hasLinks : {true, false}) {
        // There is no newsletter object but there is a subscription host. The newsletter item is
        // still expected to be shown, so a null newsletter counts as not subscribed.
        MainMenuController controller({nullptr, false, true, hasLinks});
        QAction about, rate, support, subscribe;
        MainMenuController::setCommand(about, ApplicationMenuCommand::about);
        MainMenuController::setCommand(rate, ApplicationMenuCommand::rateOnMAS);
        MainMenuController::setCommand(support, ApplicationMenuCommand::contactSupport);
        controller.setAboutMenuItem(&about);
        controller.setRateOnMAS(&rate);
        controller.setContactSupport(&support);
        controller.setSubscribeMenuItem(&subscribe);
        about.setVisible(false);

        // Validation comes before each visibility check because it sets the visibility. For the
        // support item the two differ: with links and a modal dialog it stays visible, yet the
        // answer is false.
        auto expectState = [&](bool modal) {
            const std::string when = std::string(modal ? "modal" : "not modal") + (hasLinks ? ", links" : ", no links");
            EXPECT_EQ(controller.validateMenuItem(about), !modal) << when;
            EXPECT_TRUE(about.isVisible()) << when;
            EXPECT_FALSE(controller.validateMenuItem(rate)) << when;
            EXPECT_FALSE(rate.isVisible()) << when;
            EXPECT_EQ(controller.validateMenuItem(support), hasLinks && !modal) << when;
            EXPECT_EQ(support.isVisible(), hasLinks) << when;
            // The newsletter item answers to its own rule, modal or not.
            EXPECT_TRUE(controller.validateMenuItem(subscribe)) << when;
        };
        expectState(false);
        QDialog dialog;
        dialog.setModal(true);
        // Shown with show() and not exec(), so no nested event loop starts and the checks can run
        // while the dialog is modal.
        dialog.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
        expectState(true);
        dialog.hide();
        ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
        expectState(false);
    }
}

}  // namespace
}  // namespace quorin::app
