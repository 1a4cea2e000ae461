/*
 * Checks the small buttons and painted views of the phase screens: titles, colours and press
 * feedback through their accessors, fades and gradients by sampling pixels of a rendered image.
 * The animated controls take their animator from a LayerTestClock, which has to be declared before
 * them so that it outlives them. The last two tests put controls together, one to audit Tab access
 * and one to save a picture.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "SpecificTools/UI/Images/NamedImages.h"
#include "SpecificTools/UI/TestKit/FocusAudit.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/KQEULAGradientView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/KQNonVibrantButton.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/KQURLTrackingButton.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNColoredButton.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNFadingView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNPopUpButton.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNSegmentedPopUpButton.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNSharingButton.h"
#include "platform/layers/tests/LayerTestClock.h"

namespace quorin {
namespace {

using testkit::colorAt;
using testkit::renderWidget;

TEST(PhaseScreenButtonsTests, TheSelectButtonNamesTheSelectedItemAndDimsWhilePressed) {
    const NamedImages images;
    QNPopUpButton button(images);
    // The empty middle entry shows that a blank item gives a blank title, not a bare "Select"
    // prefix.
    button.setItems({QStringLiteral("Newest"), QString(), QStringLiteral("Oldest")});
    struct Case {
        int index;
        QString title;
    } cases[] = {{0, QStringLiteral("Select Newest")}, {1, QString()}, {2, QStringLiteral("Select Oldest")}};
    for (const Case& c : cases) {
        button.selectItem(c.index);
        EXPECT_EQ(button.title(), c.title) << c.index;
    }
    EXPECT_DOUBLE_EQ(button.backgroundAlpha(), 1.0);
    button.resize(button.sizeHint().expandedTo(QSize(160, 26)));
    button.show();
    // The call returns with the menu open, so the pressed state can be read before anything is
    // chosen.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(button.menu().isVisible());
    EXPECT_DOUBLE_EQ(button.backgroundAlpha(), 0.7);
    // The loop above left Oldest selected, so the title changing to Newest proves the action took
    // effect. Triggering an action does not close the menu, hence the explicit hide before the
    // alpha is read again.
    button.menu().actions().at(0)->trigger();
    button.menu().hide();
    EXPECT_EQ(button.title(), QStringLiteral("Select Newest"));
    EXPECT_DOUBLE_EQ(button.backgroundAlpha(), 1.0);

    const QRect title = button.titleRect(), arrow = button.arrowRect();
    EXPECT_EQ(title.left(), 12);
    EXPECT_EQ(title.top(), 3);
    // QRect::bottom() is the last row inside the rectangle, so one more is taken off to count the
    // free rows: in a button 26 high, a bottom of 20 leaves 26 - 20 - 1 = 5. The gaps beside the
    // arrow are counted the same way.
    EXPECT_EQ(button.height() - title.bottom() - 1, 5);
    EXPECT_EQ(arrow.left() - title.right() - 1, 6);
    EXPECT_EQ(button.width() - arrow.right() - 1, 8);
    // Both centres are whole numbers, so a tolerance of 0.5 accepts exactly one pixel of offset
    // and nothing else.
    EXPECT_NEAR(arrow.center().y(), title.center().y() + 1, 0.5);
}

TEST(PhaseScreenButtonsTests, AColouredButtonIsWhiteAndDarkGreyWhilePressedUnlessSet) {
    layers::fixtures::LayerTestClock clock;
    QNColoredButton button(clock.animator);
    button.setTitle(QStringLiteral("Clean"));
    struct Case {
        QColor title, pressed;
        QColor expectUp, expectDown;
    } cases[] = {
        {{}, {}, Qt::white, Qt::darkGray},
        {QColor(0x1B82F6), {}, QColor(0x1B82F6), Qt::darkGray},
        {QColor(0x1B82F6), QColor(0x0B4280), QColor(0x1B82F6), QColor(0x0B4280)},
    };
    for (const Case& c : cases) {
        button.setTitleColor(c.title);
        button.setHighlightedTitleColor(c.pressed);
        EXPECT_EQ(button.textColor(), c.expectUp);
        button.setDown(true);
        // setDown changes the state without emitting the signals, so the test emits them itself,
        // as a real press would.
        emit button.pressed();
        EXPECT_EQ(button.textColor(), c.expectDown);
        button.setDown(false);
        emit button.released();
        EXPECT_EQ(button.textColor(), c.expectUp);
    }
}

// Hands the button a settable list and counts how often it is asked for.
class CountingProvider : public QNSharingDataProvider {
public:
    QList<QVariant> itemsToShare(QNSharingButton&) override {
        ++asked;
        return items;
    }
    QList<QVariant> items;
    int asked = 0;
};

TEST(PhaseScreenButtonsTests, ASharingButtonHighlightsAndUnhighlightsWithOrWithoutItems) {
    layers::fixtures::LayerTestClock clock;
    QNSharingButton button(clock.animator);
    button.resize(80, 24);
    EXPECT_EQ(button.dataProvider(), nullptr);
    CountingProvider provider;
    // The empty list comes first: the highlight has to be released even when there is nothing to
    // share.
    for (const bool withItems : {false, true}) {
        SCOPED_TRACE(withItems);
        provider.items = withItems ? QList<QVariant>{QStringLiteral("report.txt")} : QList<QVariant>{};
        button.setDataProvider(&provider);
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 12));
        EXPECT_TRUE(button.isHighlighted());
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 12));
        EXPECT_FALSE(button.isHighlighted());
    }
    // One request for each press, the one answered with an empty list included.
    EXPECT_EQ(provider.asked, 2);
}

TEST(PhaseScreenButtonsTests, TheLinkButtonPointsAndTheNonVibrantButtonRefusesVibrancy) {
    KQURLTrackingButton link(QStringLiteral("quorin.example"));
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    KQNonVibrantButton plain(QStringLiteral("OK"));
    EXPECT_FALSE(plain.allowsVibrancy());
}

TEST(PhaseScreenButtonsTests, TheFadingViewIsOpaqueAtTheBottomAndClearAtTheTopAtAnySize) {
    // The fade applies where the view is drawn into its parent.
    QWidget container;
    auto* faded = new QNFadingView(&container);
    QNFadingView& view = *faded;
    view.resize(60, 100);
    auto* fill = new QWidget(&view);
    // An opaque black child fills the view, so the alpha found in the picture comes from the fade
    // alone.
    fill->setAutoFillBackground(true);
    fill->setPalette(QPalette(Qt::black));
    // The second height shows that the fade follows a resize. Samples sit at the centre of the
    // first and last rows: at height 40 a linear fade gives about 255 * 0.5 / 40 = 3 at the top
    // and 252 at the bottom, within the limits of 20 and 235.
    for (const int height : {100, 40}) {
        SCOPED_TRACE(height);
        container.resize(60, height);
        view.resize(60, height);
        fill->setGeometry(view.rect());
        const QImage image = renderWidget(container, 1);
        EXPECT_LT(colorAt(image, QPointF(30, 0.5)).alpha(), 20) << "top";
        EXPECT_GT(colorAt(image, QPointF(30, height - 0.5)).alpha(), 235) << "bottom";
        EXPECT_NEAR(colorAt(image, QPointF(30, height / 2.0)).alpha(), 128, 16) << "halfway";
    }
    container.resize(120, 60);
    view.resize(120, 60);
    fill->setGeometry(view.rect());
    testkit::saveGallery(container, QStringLiteral("fading-view"));
}

TEST(PhaseScreenButtonsTests, TheGradientStripIsSixtyFourHighAtTheBottomInItsColour) {
    KQEULAGradientView view;
    view.resize(80, 100);
    view.setGradientColor(QColor(0xFF, 0x80, 0x00));
    const QImage image = renderWidget(view, 1);
    // The strip covers the lowest 64 of 100 rows, so it starts at y = 36: 20 lies above it, 36.5
    // is its first row, 68 = 36 + 32 its middle and 99.5 its last row.
    EXPECT_EQ(colorAt(image, QPointF(40, 20)).alpha(), 0) << "above the strip";
    const QColor bottom = colorAt(image, QPointF(40, 99.5));
    EXPECT_GT(bottom.alpha(), 245);
    EXPECT_EQ(bottom.red(), 255);
    EXPECT_LT(colorAt(image, QPointF(40, 36.5)).alpha(), 10) << "clear at the strip's top";
    EXPECT_NEAR(colorAt(image, QPointF(40, 68)).alpha(), 128, 16);
    testkit::saveGallery(view, QStringLiteral("eula-gradient-view"));
}

TEST(PhaseScreenButtonsTests, EveryControlIsNamedAndReachedByTab) {
    const NamedImages images;
    layers::fixtures::LayerTestClock clock;
    QWidget window;
    window.resize(600, 60);
    auto* select = new QNPopUpButton(images, &window);
    select->setItems({QStringLiteral("Newest")});
    auto* colored = new QNColoredButton(clock.animator, &window);
    colored->setTitle(QStringLiteral("Clean"));
    auto* sharing = new QNSharingButton(clock.animator, &window);
    sharing->setTitle(QStringLiteral("Share"));
    QWidget* controls[] = {new QNSegmentedPopUpButton(&window), select, colored, sharing,
                           new KQURLTrackingButton(QStringLiteral("quorin.example"), &window), new KQNonVibrantButton(QStringLiteral("OK"), &window)};
    int x = 0;
    // Steps of 95 with widths of 90 keep the controls from overlapping, and the last one ends at 5
    // * 95 + 90 = 565, inside the window's 600.
    for (QWidget* control : controls) {
        control->setGeometry(x, 10, 90, 24);
        x += 95;
    }
    window.show();
    const auto findings = testkit::auditKeyboardAccess(window);
    EXPECT_TRUE(findings.empty()) << testkit::describe(findings).toStdString();
    const auto chain = testkit::tabChain(window);
    for (QWidget* control : controls) EXPECT_NE(std::find(chain.begin(), chain.end(), control), chain.end()) << control->objectName().toStdString();
}

TEST(PhaseScreenButtonsTests, Gallery) {
    const NamedImages images;
    QWidget strip;
    strip.setAutoFillBackground(true);
    strip.setPalette(QPalette(QColor(0x30, 0x30, 0x38)));
    strip.resize(380, 40);
    auto* plain = new QNPopUpButton(images, &strip);
    plain->setItems({QStringLiteral("Newest")});
    plain->setGeometry(QRect(QPoint(8, 8), plain->sizeHint().expandedTo(QSize(0, 24))));
    auto* pressed = new QNPopUpButton(images, &strip);
    pressed->setItems({QStringLiteral("Oldest")});
    // Sets the pressed look without a mouse press, which would open the menu.
    pressed->setHighlighted(true);
    // right() is the last column inside the first button, so adding 12 leaves 11 free columns
    // between the two.
    pressed->setGeometry(QRect(QPoint(plain->geometry().right() + 12, 8), pressed->sizeHint().expandedTo(QSize(0, 24))));
    const QImage image = renderWidget(strip, 2);
    EXPECT_EQ(image.size(), QSize(760, 80));
    testkit::saveGallery(strip, QStringLiteral("select-button"));
}

}  // namespace
}  // namespace quorin
