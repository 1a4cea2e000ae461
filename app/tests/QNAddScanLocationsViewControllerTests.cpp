// The first locations screen: drops (a folder named in bytes that are not UTF-8 arrives byte for
// byte; unreadable ones are refused), the drag look that leaving and dropping always end, the arrow
// opening the suggestions only on the first screen without a suggestion, the suggestion reset when
// the first locations come, the identifiers and fonts, the fly-in from the list and the fly-out on a
// virtual clock, and a picture of the screen.

#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/QNAddScanLocationsViewController.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "SpecificTools/UI/Controls/QNFonts.h"
#include "SpecificTools/UI/TestKit/FocusAudit.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/QNAddMoreScanLocationsViewController.h"
#include "app/tests/ScanLocationsPhaseTestSupport.h"
#include "platform/layers/tests/LayerTestClock.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"

namespace quorin {
namespace {

using scanlocationtest::LocationsScreenFixture;
using C = QNAddScanLocationsViewController;

// The base fixture supplies the window, phase, router, log and virtual clock. Tests call make()
// before they touch the controller, which is null until then. One that needs the phase to hold
// something beforehand, such as a folder, arranges that ahead of make().
class QNAddScanLocationsViewControllerTests : public LocationsScreenFixture {
protected:
    // Gives the controller the fixture's animator, so its springs move on the virtual clock and
    // not in real time. The frontend is set before the view goes into the window, and the clock
    // settles last so that a test starts from a screen at rest.
    void make() {
        router->setValidator(phase->noneScreen());
        controller = std::make_unique<C>(clock.animator);
        controller->setPresentationFrontend(stand);
        embed(window, controller->view());
        clock.settle();
    }
    QNDropAcceptorView& acceptor() { return *controller->dropAcceptorView(); }
    // Publishes a group of one suggestion on the phase, not on the controller, so the controller
    // has to pick it up by itself. The picture is a plain red square because the image view needs
    // something to show; its content is not checked.
    void offerSuggestion() {
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        auto suggestion = std::make_shared<ScanLocationSuggestion>(FileUrl(root.path(), true), ScanLocationFilters{}, picture, std::nullopt, std::nullopt);
        phase->setCurrentSuggestionsGroup(ScanLocationSuggestionsGroup::make({suggestion}));
    }

    // As a member of the derived class it is destroyed before the inherited window, phase and
    // clock, so those still exist while the controller goes away.
    std::unique_ptr<C> controller;
};

TEST_F(QNAddScanLocationsViewControllerTests, DropsAddTheAcceptedFoldersWithTheirExactBytesAsDragAndDrop) {
    make();
    // "café" in Latin-1: not UTF-8.
    const std::filesystem::path latin1 = root.path() / std::filesystem::path(std::string("caf\xe9"));
    const std::filesystem::path plain = root.path() / "plain";
    const std::filesystem::path unreadable = root.path() / "locked";
    for (const auto& folder : {latin1, plain, unreadable}) std::filesystem::create_directories(folder);
    ::chmod(unreadable.c_str(), 0);
    // Mode 0 does not stop a process running as root, so the expectation further down follows what
    // access() reports here instead of assuming a refusal.
    const bool canStillRead = ::access(unreadable.c_str(), R_OK) == 0;  // as root
    auto data = dragOf({latin1, plain, unreadable});

    // One locked folder among readable ones does not spoil the drag: it is still offered as a
    // copy, and the sorting out shows in what the drop adds.
    EXPECT_EQ(acceptor().dragEntered(*data), Qt::CopyAction);
    EXPECT_TRUE(controller->draggingInside());
    EXPECT_TRUE(acceptor().performDrop(*data));
    ::chmod(unreadable.c_str(), 0755);
    // The mode is restored before this first ASSERT, whose early return would otherwise leave a
    // locked folder behind. It has to be an ASSERT because the lines below index the first entry.
    ASSERT_EQ(log->addedURLs.size(), 1u);
    std::vector<std::string> added;
    // native() gives the path's raw bytes, so a conversion that replaced the lone 0xE9 would show
    // up in the comparison.
    for (const auto& url : log->addedURLs[0]) added.push_back(url.path().native());
    std::vector<std::string> expected{latin1.native(), plain.native()};
    if (canStillRead) expected.push_back(unreadable.native());
    EXPECT_EQ(added, expected);
    EXPECT_EQ(log->sources[0].sourceTypeCategory(), ScanLocationsSourceCategory::outsideApplication);
    EXPECT_EQ(log->sources[0].constantValue(), static_cast<int>(ScanLocationsSourceOutsideApplication::dragAndDrop));
    EXPECT_FALSE(controller->draggingInside());
    EXPECT_FALSE(controller->addFirstLocationsButton()->isMorphedIn());
}

TEST_F(QNAddScanLocationsViewControllerTests, DraggingInOutAndInMorphsTheArrowInOutAndIn) {
    make();
    auto data = dragOf({root.path()});
    std::vector<bool> inside, morphed;
    // Takes both states after each step, so the vectors read as a history. The third entry shows
    // that leaving does not stop a later drag from being recognised.
    auto note = [&] {
        inside.push_back(controller->draggingInside());
        morphed.push_back(controller->addFirstLocationsButton()->isMorphedIn());
    };
    acceptor().dragEntered(*data);
    note();
    acceptor().dragExited();
    note();
    acceptor().dragEntered(*data);
    note();
    EXPECT_EQ(inside, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(morphed, (std::vector<bool>{true, false, true}));
}

TEST_F(QNAddScanLocationsViewControllerTests, ASuggestionAppearingMidDragStillLetsLeavingAndDroppingEndTheDragLook) {
    make();
    auto data = dragOf({root.path()});
    struct Case {
        const char* name;
        std::function<void(QNDropAcceptorView&, const QMimeData&)> end;
    };
    const Case cases[] = {
        {"leaving", [](QNDropAcceptorView& a, const QMimeData&) { a.dragExited(); }},
        {"dropping", [](QNDropAcceptorView& a, const QMimeData& d) { a.performDrop(d); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the suggestion left by the case before; a drag entering while one shows is
        // refused, so the second case would fail at its first ASSERT.
        phase->resetSuggestions();
        acceptor().dragEntered(*data);
        ASSERT_TRUE(controller->draggingInside());
        // The suggestion has to come after the drag has entered. The end of the drag must then
        // clear the look even though a new drag would be turned away at this point.
        offerSuggestion();
        ASSERT_TRUE(controller->showingSuggestion());
        c.end(acceptor(), *data);
        EXPECT_FALSE(controller->draggingInside());
        EXPECT_FALSE(controller->addFirstLocationsButton()->isMorphedIn());
    }
    // Nothing was added while the suggestion showed.
    EXPECT_TRUE(log->addedURLs.empty());
}

TEST_F(QNAddScanLocationsViewControllerTests, WhileASuggestionShowsDragsAreRefusedAndTheArrowOpensNothing) {
    make();
    offerSuggestion();
    // isVisibleTo asks whether the image would show if the view did, so the answer does not depend
    // on the window being on screen.
    EXPECT_TRUE(controller->suggestionImageView()->isVisibleTo(controller->view()));
    auto data = dragOf({root.path()});
    EXPECT_EQ(acceptor().dragEntered(*data), Qt::IgnoreAction);
    EXPECT_FALSE(controller->draggingInside());
    controller->addFirstLocationsButton()->click();
    EXPECT_TRUE(log->lines.empty());

    phase->resetSuggestions();
    EXPECT_FALSE(controller->suggestionImageView()->isVisibleTo(controller->view()));
    controller->addFirstScanLocationsFromSender(RouterActionSender::touchbar);
    controller->addFirstLocationsButton()->click();
    // The lines stand in call order: 4 for the touchbar sender passed in directly, then 1 for the
    // click. Nothing from the refused click above is among them.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"launchSuggestedSpacesPanel 4", "launchSuggestedSpacesPanel 1"}));
}

TEST_F(QNAddScanLocationsViewControllerTests, TheArrowOpensTheSuggestionsOnlyOnTheFirstScreen) {
    // The folder goes in before make(), so the controller meets a phase that already has a
    // location. The method is called directly, which puts the refusal in the method itself and not
    // in the state of the button.
    addFolders({"a"});
    make();
    controller->addFirstScanLocationsFromSender(RouterActionSender::button);
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(QNAddScanLocationsViewControllerTests, TheFirstLocationsResetTheSuggestionAndGoingBackDoesNot) {
    make();
    offerSuggestion();
    // The window tells its phase controllers of each presented screen.
    addFolders({"a"});
    // No detection window exists here to pass the news on, so the test makes the call itself.
    controller->updateCurrentScreen();
    ASSERT_EQ(controller->currentScreen(), phase->someScreen());
    EXPECT_EQ(phase->currentSuggestionsGroup(), nullptr) << "none → some resets";
    // Offered again because the step above cleared it; with the group already null, the last check
    // could not tell keeping from resetting.
    offerSuggestion();
    // Some → none (the last location removed) keeps what is offered.
    auto locations = phase->scanLocations();
    phase->duplicatesDetectionSession()->removeScanLocations(locations);
    // The main loop is drained and the screen presented anew before the controller is asked, so
    // that it compares its old screen with the phase as it stands after the removal.
    dispatch::MainLoop::shared().runUntilIdle();
    present();
    controller->updateCurrentScreen();
    ASSERT_EQ(controller->currentScreen(), phase->noneScreen());
    EXPECT_NE(phase->currentSuggestionsGroup(), nullptr);
}

TEST_F(QNAddScanLocationsViewControllerTests, NamesItsPartsForAutomationAndKeepsTheArrowInTheTabChain) {
    make();
    const auto& nodes = phase->accessibility().noneScreen();
    EXPECT_EQ(controller->addFirstLocationsButton()->objectName().toStdString(), nodes.addScanLocationsButton());
    EXPECT_EQ(controller->logoImageView()->objectName().toStdString(), nodes.logoImageView());
    EXPECT_EQ(controller->hintLabel()->objectName().toStdString(), nodes.hintLabel());
    EXPECT_EQ(controller->hintLabel()->font(), tzLightFont(13));
    // Comparing the whole chain, not just looking for the arrow in it, also fails if a second
    // widget starts to take Tab.
    EXPECT_EQ(testkit::tabChain(window), std::vector<QWidget*>{controller->addFirstLocationsButton()});
    EXPECT_EQ(controller->initialView(), controller->addFirstLocationsButton());
    EXPECT_FALSE(controller->addFirstLocationsButton()->size().isEmpty());
}

TEST_F(QNAddScanLocationsViewControllerTests, ComingBackFromTheListTheBlocksSpringInFromTheSides) {
    make();
    // Serves just as the controller being left; its view is never put in the window. It shares the
    // animator so that both would run on one clock.
    QNAddMoreScanLocationsViewController list(clock.animator);
    controller->presentFromViewController(&list);
    // Advancing by nothing lets the queued springs start and shows their first values, before any
    // movement.
    frames(0);
    // The start positions: shrunk to nothing, logo and arrow to the left, hint to the right.
    for (QWidget* block : {controller->logoContainerView(), controller->addFirstLocationContainerView(), controller->hintContainerView()}) {
        const auto parts = shownTransformOf(block).decompose();
        EXPECT_NEAR(parts.scaleX, C::kFlyScale, 1e-6);
    }
    EXPECT_LT(shownTransformOf(controller->logoContainerView()).m41, 0);
    EXPECT_LT(shownTransformOf(controller->addFirstLocationContainerView()).m41, 0);
    EXPECT_GT(shownTransformOf(controller->hintContainerView()).m41, 0);
    EXPECT_TRUE(controller->addFirstLocationsButton()->userInteractionEnabled());

    // A moment into the flight the scale must lie strictly between its two ends, which rules out
    // both a jump to the end and a spring that never starts.
    frames(0.05);
    const double early = shownTransformOf(controller->logoContainerView()).decompose().scaleX;
    EXPECT_GT(early, C::kFlyScale);
    EXPECT_LT(early, 1.0);
    frames(3.0);
    for (QWidget* block : {controller->logoContainerView(), controller->addFirstLocationContainerView(), controller->hintContainerView()}) {
        // Compared exactly, not within a tolerance: once the springs are over the blocks must rest
        // at the identity, without a leftover fraction that would keep them slightly scaled or
        // shifted.
        EXPECT_EQ(shownTransformOf(block), layers::Transform3D());
        EXPECT_EQ(shownOpacityOf(block), 1.0);
    }
}

TEST_F(QNAddScanLocationsViewControllerTests, LeavingForTheListSpringsTheBlocksOutAndHandsOverOnce) {
    make();
    QNAddMoreScanLocationsViewController list(clock.animator);
    int completions = 0;
    controller->dismissToViewController(&list, [&completions] { ++completions; });
    // Checked before any frame has run: the arrow stops taking clicks when the dismissal is asked
    // for, not when the blocks are gone.
    EXPECT_FALSE(controller->addFirstLocationsButton()->userInteractionEnabled());
    frames(0);
    EXPECT_EQ(completions, 0);
    EXPECT_NEAR(shownTransformOf(controller->hintContainerView()).decompose().scaleX, 1.0, 1e-3) << "the springs start where the blocks are";
    frames(3.0);
    EXPECT_EQ(completions, 1);
    // Another three seconds in which a spring ending late could call the completion a second time.
    frames(3.0);
    EXPECT_EQ(completions, 1) << "six springs, one hand-over";
    for (QWidget* block : {controller->logoContainerView(), controller->addFirstLocationContainerView(), controller->hintContainerView()}) {
        // The blocks stay shrunk and transparent after the springs have ended, so they do not
        // flash back while the next screen takes over.
        EXPECT_NEAR(shownTransformOf(block).decompose().scaleX, C::kFlyScale, 1e-6);
        EXPECT_EQ(shownOpacityOf(block), 0.0);
    }
    EXPECT_LT(shownTransformOf(controller->logoContainerView()).m41, 0);
    EXPECT_GT(shownTransformOf(controller->hintContainerView()).m41, 0);
}

TEST_F(QNAddScanLocationsViewControllerTests, Screenshots) {
    make();
    // The window's own background (the main circle is the window's, not this screen's).
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xE9, 0xEA, 0xEE));
    window.setPalette(palette);
    QCoreApplication::processEvents();
    clock.settle();
    // Unlike isVisibleTo above, isVisible also needs the window itself to be showing, so this
    // confirms the screen is up before its picture is taken.
    EXPECT_TRUE(controller->hintLabel()->isVisible());
    testkit::saveGallery(window, QStringLiteral("add-scan-locations-none"));
}

}  // namespace
}  // namespace quorin
