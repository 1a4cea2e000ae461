/*
 * Checks an activity button's size hint, its layout requests and its switch between title and
 * spinner. A subclass with a fixed natural size feeds the width table, an event filter counts
 * requests reaching the parent window, and a test clock supplies the animator for the buttons. The
 * spinner test follows one button through idle, animating, idle and animating again, since the
 * layer made on the first start must be the one used later.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "SpecificTools/UI/Buttons/ActivityButton.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"
#include "platform/layers/tests/LayerTestClock.h"

namespace quorin {
namespace {

using layers::fixtures::LayerTestClock;

// An activity button over a flat button of a given natural size.
class SizedActivityButton : public ActivityButton {
public:
    SizedActivityButton(std::shared_ptr<layers::Animator> animator, QSize natural) : ActivityButton(std::move(animator)), natural_(natural) {}
    // A fixed size keeps the width table free of the font and style in use.
    QSize naturalSize() const override { return natural_; }

private:
    QSize natural_;
};

TEST(ActivityButtonTests, TheWidthNeverFallsBelowTheMinimumAndOtherwiseGrowsByTheInsets) {
    LayerTestClock clock;
    // Insets count only once the natural width exceeds the minimum: 120 against 120 stays 120,
    // while 121 gives 121 + 2 * 10 = 141. With both settings at 0 the natural width stands.
    const struct {
        int natural;
        double minimum, inset;
        int expected;
    } cases[] = {{80, 120, 10, 120}, {150, 120, 10, 170}, {120, 120, 10, 120}, {121, 120, 10, 141}, {80, 0, 0, 80}, {80, 0, 5, 90}};
    for (const auto& c : cases) {
        SizedActivityButton b(clock.animator, QSize(c.natural, 28));
        b.setMinimumWidth(c.minimum);
        b.setHorizontalInset(c.inset);
        EXPECT_EQ(b.sizeHint(), QSize(c.expected, 28)) << c.natural << " " << c.minimum << " " << c.inset;
    }
    ActivityButton plain(clock.animator);
    plain.setTitle(QStringLiteral("Review"));
    EXPECT_EQ(plain.sizeHint(), plain.naturalSize()) << "both 0: the flat button's size";
    plain.setHorizontalInset(12);
    EXPECT_EQ(plain.sizeHint().width(), plain.naturalSize().width() + 24);
}

// Counts the layout requests a widget's size changes send its parent.
class LayoutRequests : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++count;
        // Returning false lets the event go on to the window, so counting changes nothing.
        return false;
    }
};

TEST(ActivityButtonTests, EitherSetterAsksTheLayoutAgain) {
    LayerTestClock clock;
    QWidget window;
    auto* b = new ActivityButton(clock.animator, &window);
    window.show();
    LayoutRequests requests;
    window.installEventFilter(&requests);
    // Qt posts layout requests, so the queue is emptied first; otherwise those from show() could
    // be counted as the setter's.
    QCoreApplication::processEvents();
    const int before = requests.count;
    b->setMinimumWidth(200);
    QCoreApplication::processEvents();
    EXPECT_GT(requests.count, before);
    const int afterMinimum = requests.count;
    b->setHorizontalInset(8);
    QCoreApplication::processEvents();
    EXPECT_GT(requests.count, afterMinimum);
}

TEST(ActivityButtonTests, AnimatingHidesTheTitleBehindASpinnerMadeOnFirstUse) {
    LayerTestClock clock;
    ActivityButton b(clock.animator);
    b.resize(120, 30);
    b.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    b.setTitle(QStringLiteral("Scanning"));
    b.setTextColor(Qt::darkBlue);
    EXPECT_EQ(b.activityIndicator(), nullptr);
    b.setAnimating(false);
    EXPECT_EQ(b.activityIndicator(), nullptr) << "nothing made for nothing";

    b.setAnimating(true);
    ASSERT_NE(b.activityIndicator(), nullptr);
    EXPECT_TRUE(b.titleLayer().isHidden());
    EXPECT_FALSE(b.activityIndicator()->isHidden());
    EXPECT_NE(b.activityIndicator()->animation("spin"), nullptr);
    b.setTextColor(Qt::red);
    EXPECT_NE(b.activityIndicator()->animation("spin"), nullptr) << "a colour move keeps it turning";
    EXPECT_EQ(b.activityIndicator()->value("strokeColor"), layers::Value(QColor(Qt::red)));
    // Layout runs before the frame is read; half of 120 by 30 gives the expected centre (60, 15).
    b.buttonLayer().layoutIfNeeded();
    EXPECT_EQ(b.activityIndicator()->frame().center(), QPointF(60, 15)) << "in the middle";

    layers::ShapeLayer* spinner = b.activityIndicator();
    b.setAnimating(false);
    EXPECT_FALSE(b.titleLayer().isHidden());
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_EQ(spinner->animation("spin"), nullptr);
    b.setAnimating(true);
    EXPECT_EQ(b.activityIndicator(), spinner) << "made once";
}

}  // namespace
}  // namespace quorin
