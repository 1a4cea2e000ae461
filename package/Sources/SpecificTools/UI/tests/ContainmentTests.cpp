/*
 * Exercises view controllers from view loading to containment, segues and sheets. The segue tests
 * embed one page in a container, let prepare() note the outgoing page and take in the new one,
 * then call perform() to swap the views. A test clock moved by hand decides how far an animation
 * has run. Some effects, such as the "did" hooks and the deletion of a former page, are checked
 * only after deliverPostedEvents(), so that call has to come between the action and the check.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QTest>

#include "SpecificTools/UI/Containment/ContainmentSegues.h"
#include "SpecificTools/UI/Containment/QNContainerViewController.h"
#include "SpecificTools/UI/tests/UITestSupport.h"
#include "Tools/UI/ViewExtensions.h"
#include "platform/layers/tests/LayerTestClock.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"

namespace quorin {
namespace {

using uitest::deliverPostedEvents;

// Records the appearance hooks it hears.
class Page : public QNViewController {
public:
    // The log is borrowed: it has to outlive the page, which is why the test declares the vector
    // first. A null log makes the page silent.
    explicit Page(QString name, std::vector<QString>* log = nullptr) : name_(std::move(name)), log_(log) {}

protected:
    // Writing "load" here lets the log show how many times a view was built, whatever the number
    // of view() calls.
    QWidget* makeView() override {
        auto* view = new QWidget;
        view->setObjectName(name_);
        note("load");
        return view;
    }
    void viewWillAppear() override { note("willAppear"); }
    void viewDidAppear() override { note("didAppear"); }
    void viewWillDisappear() override { note("willDisappear"); }
    void viewDidDisappear() override { note("didDisappear"); }

private:
    void note(const char* what) {
        if (log_) log_->push_back(name_ + QLatin1Char(' ') + QLatin1String(what));
    }
    QString name_;
    std::vector<QString>* log_;
};

TEST(ContainmentTests, AViewIsMadeOnceAndItsAppearanceHooksComeInPairs) {
    std::vector<QString> log;
    Page page(QStringLiteral("p"), &log);
    EXPECT_FALSE(page.isViewLoaded());
    QWidget* view = page.view();
    EXPECT_EQ(page.view(), view);
    EXPECT_EQ(QNViewController::controllerOf(view), &page);
    view->show();
    // show() reports willAppear before it returns, while didAppear waits for the posted events
    // delivered next.
    EXPECT_EQ(log, (std::vector<QString>{"p load", "p willAppear"}));
    deliverPostedEvents();
    EXPECT_EQ(log.back(), QStringLiteral("p didAppear"));
    view->hide();
    view->show();  // before did-disappear: that one comes first
    deliverPostedEvents();
    // The second show() arrives while the disappearance is half done. Its didDisappear still lands
    // before the new willAppear, so the two pairs do not interleave.
    EXPECT_EQ(log, (std::vector<QString>{"p load", "p willAppear", "p didAppear", "p willDisappear", "p didDisappear",
                                         "p willAppear", "p didAppear"}));
}

TEST(ContainmentTests, AChildThatLeavesItsParentKeepsLivingAndMayComeBack) {
    QNViewController parent;
    // The page starts with no owner; adding it makes the parent its QObject owner. The QPointer
    // turns null on deletion, so the later check can tell a living child from a deleted one.
    QPointer<QNViewController> child = new Page(QStringLiteral("child"));
    parent.addChildViewController(child);
    // Membership and ownership are separate: leaving clears the child list and
    // parentViewController(), but the QObject parent stays, so the parent's destructor still
    // deletes the child.
    child->removeFromParentViewController();
    EXPECT_TRUE(parent.childViewControllers().empty());
    EXPECT_EQ(child->parentViewController(), nullptr);
    deliverPostedEvents();
    ASSERT_FALSE(child.isNull()) << "leaving is not being removed and deleted";
    EXPECT_EQ(child->parent(), &parent) << "still owned by the object that made it";
    child->removeFromParentViewController();  // a second time: nothing to leave
    parent.addChildViewController(child);
    EXPECT_EQ(parent.childViewControllers(), (std::vector<QNViewController*>{child.data()}));
}

// The opacity a fading view is drawn with now.
double shownOpacity(QWidget& view) {
    // -1 lies outside the opacity range, so a view without the effect fails the checks near 0.5
    // instead of passing by chance.
    auto* effect = dynamic_cast<layers::WidgetAnimationEffect*>(view.graphicsEffect());
    if (!effect) return -1;
    return std::get<double>(*effect->motion().presentedValue("opacity"));
}

// A 200 by 100 container showing `first`, with `second` made but not yet added. The clock is
// declared before the container because the container is built from its animator; it is also
// destroyed after it.
struct Intro {
    Intro() {
        container.view()->resize(200, 100);
        container.embed(first);
        container.view()->show();
    }
    layers::fixtures::LayerTestClock clock;
    QNContainerViewController container{clock.animator};
    Page* first = new Page(QStringLiteral("first"));
    Page* second = new Page(QStringLiteral("second"));
};

TEST(ContainmentTests, APlainSegueSwapsThePagesAndLeavesTheNewOneAlone) {
    Intro intro;
    BaseContainmentSegue segue(QStringLiteral("Next"), &intro.container, intro.second);
    intro.container.prepare(segue);
    // After prepare() the container already names the new page as its current child, so the
    // outgoing page can be read only from the segue.
    EXPECT_EQ(segue.currentViewController, intro.first);
    EXPECT_EQ(intro.container.currentChild(), intro.second);
    segue.perform();
    // Even without a fade both pages are children right after perform(); the old one leaves once
    // the clock has settled and events are delivered.
    ASSERT_EQ(intro.container.childViewControllers().size(), 2u);
    EXPECT_EQ(intro.container.childViewControllers()[1], intro.second);
    EXPECT_TRUE(intro.second->view()->isVisible());
    EXPECT_EQ(intro.second->view()->geometry(), QRect(0, 0, 200, 100)) << "the page fills the container";
    // Taken before the swap ends, since intro.first is left dangling when the page is deleted.
    QPointer<Page> first = intro.first;
    intro.clock.settle();
    deliverPostedEvents();
    EXPECT_EQ(intro.container.childViewControllers(), std::vector<QNViewController*>{intro.second});
    EXPECT_TRUE(first.isNull()) << "the former page goes";
}

TEST(ContainmentTests, ACrossFadeShowsBothPagesUntilItEnds) {
    Intro intro;
    CrossfadeContainmentSegue segue(QStringLiteral("Next"), &intro.container, intro.second);
    intro.container.prepare(segue);
    segue.perform();
    EXPECT_EQ(segue.animationOptions, ContainerTransition::crossfade);
    intro.clock.settle();
    // At 0.125 s both pages are near half opacity. The further 0.2 s below brings the total to
    // 0.325 s, by which time the fade is over and the effect is gone.
    intro.clock.advance(0.125);
    ASSERT_EQ(intro.container.childViewControllers().size(), 2u);
    EXPECT_NEAR(shownOpacity(*intro.second->view()), 0.5, 0.1);
    EXPECT_NEAR(shownOpacity(*intro.first->view()), 0.5, 0.1);
    EXPECT_FLOAT_EQ(opacity(*intro.second->view()), 1) << "the model holds the end";
    intro.clock.advance(0.2);
    deliverPostedEvents();
    EXPECT_EQ(intro.container.childViewControllers(), std::vector<QNViewController*>{intro.second});
    EXPECT_EQ(intro.second->view()->graphicsEffect(), nullptr);
}

TEST(ContainmentTests, ASegueWithoutACurrentPageOrAContainerDoesNothing) {
    layers::fixtures::LayerTestClock clock;
    QNContainerViewController container(clock.animator);
    auto* page = new Page(QStringLiteral("page"));
    // The page is not added to the container in this test, so an explicit parent gives it an
    // owner.
    page->setParent(&container);
    BaseContainmentSegue unprepared(QStringLiteral("Next"), &container, page);
    unprepared.perform();
    EXPECT_TRUE(container.childViewControllers().empty());
    Page plain(QStringLiteral("plain"));
    BaseContainmentSegue notAContainer(QStringLiteral("Next"), &plain, page);
    // Set by hand so that the source not being a container is the one reason left for perform() to
    // do nothing.
    notAContainer.currentViewController = &plain;
    notAContainer.perform();
    EXPECT_TRUE(plain.childViewControllers().empty());
}

TEST(ContainmentTests, ADismissalSegueClosesThePresentedSheet) {
    Page presenter(QStringLiteral("presenter"));
    presenter.view()->show();
    auto* sheet = new Page(QStringLiteral("sheet"));
    sheet->setParent(&presenter);
    presenter.presentAsSheet(sheet);
    ASSERT_EQ(presenter.presentedViewControllers(), std::vector<QNViewController*>{sheet});
    // The sheet's view lives inside a dialog, reached through window(). The QPointer allows for
    // the dialog being deleted on dismissal, and the last check accepts either deletion or hiding.
    QPointer<QDialog> dialog = qobject_cast<QDialog*>(sheet->view()->window());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);

    BaseDismissalSegue(QStringLiteral("Close"), sheet, nullptr).perform();
    EXPECT_TRUE(dialog->isVisible()) << "without a destination nothing happens";
    BaseDismissalSegue(QStringLiteral("Close"), sheet, &presenter).perform();
    EXPECT_TRUE(presenter.presentedViewControllers().empty());
    EXPECT_EQ(sheet->presentingViewController(), nullptr);
    deliverPostedEvents();
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
}

}  // namespace
}  // namespace quorin
