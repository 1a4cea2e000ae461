/*
 * Drives the main circle view through its setters, mouse events, key-value access and
 * accessibility interfaces, then reads the results back from its layers. A shared fixture gives
 * every test a view of fixed size and a clock that moves when the test says so, so animations can
 * be caught before, during and after they run. Expected coordinates follow from that 1000 by 700
 * size and the 0.6 centre multiplier. Pointer and accessibility tests first place the circle, show
 * the diagram and hand over statistics, because segments come from those rows. The view is a
 * widget, so a QApplication must exist before a test builds one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>

#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNCircleBackgroundView.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionTexts.h"
#include "Tools/Sources/ByteCountText.h"
#include "app/tests/MainCircleTestKit.h"

namespace quorin {
namespace circle_view_testing {

using maincircle_testing::advanceInFrames;
using maincircle_testing::modelOf;
using maincircle_testing::tinyImages;

// Keeps the reported types in order of arrival, so a test can check when a report came and how
// many there were, as well as its value.
struct Recorder : QNCircleBackgroundViewDelegate {
    std::vector<std::int64_t> finished;
    void circleBackgroundViewDidFinishAnimatingProgressType(QNCircleBackgroundView&, std::int64_t type) override { finished.push_back(type); }
};

// Member order matters: the view is built with the clock's animator, so the clock is declared
// first and destroyed last. The constructor body runs after all members are initialised, which is
// why it can already pass on the recorder declared below the view.
struct Circle {
    Circle() {
        view.resize(1000, 700);
        // With a width of 1000 this puts the regular position at x = 500 * 0.6 = 300, the value
        // the tests below expect.
        view.setMainCircleXCenterMultiplier(0.6);
        view.setDelegate(recorder);
    }
    // Gives the value a setter has just put into the layer, even while transformAnimation has yet
    // to run. Tests can therefore compare it straight after a call, without moving the clock.
    double scale() const { return modelOf<double>(*view.mainCircleLayer(), "transform.scale.x"); }
    QPointF centre() const { return view.mainCircleLayer()->position(); }
    // A mouse event at a widget point (y down), as the window system or the application sends it.
    void send(QEvent::Type type, QPointF point, Qt::MouseEventSource source = Qt::MouseEventNotSynthesized) {
        // Qt's button state describes what is held after the event, so a release carries no button
        // here, just as a hovering move does. A press carries the left one.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // The same point serves as local and as window position because the view has no parent in
        // this fixture. The global position still has to be mapped.
        QMouseEvent event(type, point, point, view.mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier, source);
        QApplication::sendEvent(&view, &event);
    }

    layers::fixtures::LayerTestClock t;
    QNCircleBackgroundView view{t.animator, tinyImages()};
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST(QNCircleBackgroundViewTests, TheFirstPlacementJumpsAndLaterOnesSpringOnEveryPart) {
    Circle c;
    c.view.setAnimates(true);
    // This first placement is made with animations on, so the missing animation below comes from
    // leaving Undefined and not from the animates switch.
    c.view.setMainCirclePosition(QNMainCirclePositionCenter);
    EXPECT_EQ(c.view.mainCircleLayer()->animation("positionAnimation"), nullptr) << "from Undefined";
    EXPECT_EQ(c.centre(), QPointF(500, 350));

    // Cases run in sequence on one view, so each starts where the one before it ended. Regular
    // comes first because the circle already stands at the centre.
    struct Case {
        const char* name;
        std::int64_t position;
        QPointF centre;
        double stiffness;
    };
    // Shifted left ends at x = 500 - 542 = -42, so the circle's middle lies outside the view.
    // Background and center share one centre, so the last case expects a spring although the
    // position value stays the same.
    for (const Case& k : {Case{"regular", QNMainCirclePositionRegular, {300, 350}, 400}, Case{"shifted left", QNMainCirclePositionShiftedLeft, {500 - 542, 350}, 400},
                          Case{"background", QNMainCirclePositionBackground, {500, 350}, 800}, Case{"center", QNMainCirclePositionCenter, {500, 350}, 800}}) {
        SCOPED_TRACE(k.name);
        // Planted by hand, so that the check below can tell that a move of the circle removes a
        // diagram transition still attached to the layer.
        c.view.diagramLayer()->add(layers::BasicAnimation("opacity"), "transition");
        c.view.setMainCirclePosition(k.position);
        EXPECT_EQ(c.centre(), k.centre);
        // The casts give the three layer pointers one common type, which the braced list needs in
        // order to be looped over.
        for (const layers::Layer* layer : {static_cast<const layers::Layer*>(c.view.mainCircleLayer().get()),
                                           static_cast<const layers::Layer*>(c.view.progressLayer().get()),
                                           static_cast<const layers::Layer*>(c.view.diagramLayer().get())}) {
            // The cast yields null both when there is no animation and when it is of another kind,
            // so the one assertion covers both.
            const auto* spring = dynamic_cast<const layers::SpringAnimation*>(layer->animation("positionAnimation"));
            ASSERT_NE(spring, nullptr);
            EXPECT_EQ(spring->stiffness, k.stiffness);
        }
        EXPECT_NE(c.view.mainCircleLayer()->animation("boundsAnimation"), nullptr);
        EXPECT_EQ(c.view.diagramLayer()->animation("transition"), nullptr);
        c.t.settle();
        EXPECT_EQ(c.view.diagramLayer()->position(), k.centre) << "the diagram follows the circle";
        advanceInFrames(c.t, 0.05);
    }

    // Counterpart with animations left off: the second placement is a real move from 500 to 300,
    // yet it has to land at once.
    Circle still;
    still.view.setMainCirclePosition(QNMainCirclePositionCenter);
    still.view.setMainCirclePosition(QNMainCirclePositionRegular);
    EXPECT_EQ(still.view.mainCircleLayer()->animation("positionAnimation"), nullptr) << "animates is off";
    EXPECT_EQ(still.centre(), QPointF(300, 350));
}

// Follows one view through large, dragged, pressed and initial appearance looks. The steps build
// on each other, since every stage starts from the scale the previous one left behind.
TEST(QNCircleBackgroundViewTests, LooksScaleTheCircleAndTheDragGuardUsesTheDraggedScaleItself) {
    Circle c;
    c.view.setMainCircleScale(4.31f);
    c.view.setDraggingInside(true);
    EXPECT_FALSE(c.view.draggingInside()) << "the locations list's big circle is left alone";
    // The expected value is widened from float as well. 4.31f and the double 4.31 differ by far
    // more than the few rounding steps EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(c.scale(), double(4.31f));

    c.view.setMainCircleScale(1.0);
    c.view.setDraggingInside(true);
    EXPECT_TRUE(c.view.draggingInside());
    EXPECT_DOUBLE_EQ(c.scale(), double(1.15f));
    EXPECT_EQ(c.view.mainCircleLayer()->shadowType(), QNMainCircleShadowTypeRaised);
    // At this moment the circle stands at 1.15f, which as a double is slightly below 1.15. A guard
    // that counted this scale as big would refuse the leave and keep the circle enlarged and
    // raised.
    c.view.setDraggingInside(false);
    EXPECT_FALSE(c.view.draggingInside()) << "leaving at the dragged scale is not taken for a big circle";
    EXPECT_DOUBLE_EQ(c.scale(), 1.0);
    EXPECT_EQ(c.view.mainCircleLayer()->shadowType(), QNMainCircleShadowTypeNormal);

    c.view.setMainCircleScale(1.05);
    c.view.setMainCirclePressed(true);
    // The stored scale and the shown one part here: 1.05 stays stored while the layer shows 0.98.
    EXPECT_DOUBLE_EQ(c.view.mainCircleScale(), 1.05) << "pressing does not change the stored scale";
    EXPECT_DOUBLE_EQ(c.scale(), 0.98);
    EXPECT_EQ(c.view.mainCircleLayer()->shadowType(), QNMainCircleShadowTypePressed);
    EXPECT_DOUBLE_EQ(c.view.mainCircleLayer()->animation("transformAnimation")->duration, 0.1);
    c.view.setMainCirclePressed(false);
    // Releasing resets the stored scale to 1.0 and does not return to the 1.05 set before the
    // press.
    EXPECT_DOUBLE_EQ(c.view.mainCircleScale(), 1.0);

    c.view.performInitialAppearanceAnimation();
    const auto* spring = dynamic_cast<const layers::SpringAnimation*>(c.view.mainCircleLayer()->animation("transformAnimation"));
    ASSERT_NE(spring, nullptr);
    // The appearance starts from 4.05, although the stored scale is 1.0 by now. The spring
    // replaces the press animation under the same key.
    EXPECT_EQ(std::get<double>(*spring->from), 4.05);
    EXPECT_DOUBLE_EQ(spring->duration, QNCircleBackgroundView::defaultAnimationsLength());
    // Keeps the default length distinguishable from the 0.1 of a press; if they were equal, the
    // duration check above could not tell the two animations apart.
    EXPECT_GT(QNCircleBackgroundView::defaultAnimationsLength(), 0.1);
}

// The four cases are the full truth table of diagram hidden or shown against progress none or
// some. Just one combination, hidden with no progress, has a border.
TEST(QNCircleBackgroundViewTests, TheBorderShowsOnlyWithoutDiagramAndProgress) {
    struct Case {
        bool diagramHidden;
        std::int64_t progress;
        bool bordered;
    };
    for (const Case& k : {Case{true, QNMainCircleProgressTypeNone, true}, Case{false, QNMainCircleProgressTypeNone, false},
                          Case{true, QNMainCircleProgressTypeScanning, false}, Case{false, QNMainCircleProgressTypeNothingFound, false}}) {
        SCOPED_TRACE(::testing::Message() << k.diagramHidden << " " << k.progress);
        Circle c;
        c.view.setMainCircleProgressType(k.progress);
        c.view.setDiagramHidden(k.diagramHidden);
        EXPECT_EQ(c.view.mainCircleLayer()->bordered(), k.bordered);
        // The other order brings the same.
        Circle d;
        d.view.setDiagramHidden(k.diagramHidden);
        d.view.setMainCircleProgressType(k.progress);
        EXPECT_EQ(d.view.mainCircleLayer()->bordered(), k.bordered);
    }
}

TEST(QNCircleBackgroundViewTests, TheDelegateHearsTheTypeThatWasSetOnceItsClosingEnded) {
    Circle c;
    c.view.setMainCircleProgressType(QNMainCircleProgressTypeScanning);
    c.t.settle();
    // Drops whatever starting the scan may have reported, so that the list below holds reports of
    // the finishing type alone.
    c.recorder->finished.clear();
    c.view.setMainCircleProgressType(QNMainCircleProgressTypeScanningFinishing);
    // Settling alone does not carry the ring to its end; the report arrives during the 2.0
    // advanced in frames afterwards.
    c.t.settle();
    EXPECT_TRUE(c.recorder->finished.empty()) << "not before the ring has closed";
    advanceInFrames(c.t, 2.0);
    EXPECT_EQ(c.recorder->finished, (std::vector<std::int64_t>{QNMainCircleProgressTypeScanningFinishing}));
    c.view.setMainCircleProgressType(QNMainCircleProgressTypeScanningFinishing);
    advanceInFrames(c.t, 2.0);
    EXPECT_EQ(c.recorder->finished.size(), 1u) << "a repeat brings nothing";

    c.view.setMainCircleProgressType(QNMainCircleProgressTypeEstimation);
    advanceInFrames(c.t, 3.0);
    // Taken after 3.0 in frames, so reports caused by entering Estimation are already counted. The
    // closing must then add exactly one to this number.
    const std::size_t told = c.recorder->finished.size();
    c.view.setMainCircleProgressType(QNMainCircleProgressTypeEstimationFinishing);
    c.t.settle();
    EXPECT_EQ(c.recorder->finished.size(), told) << "not before the radar's closing animation has ended";
    advanceInFrames(c.t, 3.0);
    ASSERT_EQ(c.recorder->finished.size(), told + 1);
    EXPECT_EQ(c.recorder->finished.back(), QNMainCircleProgressTypeEstimationFinishing);

    // A delegate that is gone is not told.
    c.recorder.reset();
    c.view.setMainCircleProgressType(QNMainCircleProgressTypeNone);
    c.t.settle();
}

// Runs the same gestures in two positions. Hovering and clicking a segment work in both; what
// differs is the growth to 1.05 when the pointer is in the middle, which belongs to the regular
// position.
TEST(QNCircleBackgroundViewTests, PointerOverTheDiagramGivesFeedbackOnlyInRegularAndSynthesisedPressesAreIgnored) {
    for (std::int64_t position : {QNMainCirclePositionRegular, QNMainCirclePositionCenter}) {
        SCOPED_TRACE(position);
        Circle c;
        c.view.setMainCirclePosition(position);
        c.view.setDiagramHidden(false);
        // A single row gives a single segment, so the point on the ring can be compared with
        // segment 0.
        auto row = std::make_shared<DuplicatesStatistics>(std::make_shared<FilteringCriterionBox>(FilteringCriterion::images), 5000, 3, 0, 0);
        auto statistician = std::make_shared<DuplicatesStatistician>();
        statistician->addStatistics(row);
        c.view.setDuplicatesStatistician(statistician);
        std::vector<QNDiagramSegmentPtr> sent;
        c.view.setDiagramAction([&](const QNDiagramSegmentPtr& s) { sent.push_back(s); });
        c.t.settle();
        // In widget points: the circle's middle, and a point on the ring left of it.
        const QPointF middle(c.centre().x(), 350), onRing(c.centre().x() - 101, 345);
        c.send(QEvent::MouseMove, middle);
        advanceInFrames(c.t, 0.4);
        const bool regular = position == QNMainCirclePositionRegular;
        EXPECT_DOUBLE_EQ(c.scale(), regular ? 1.05 : 1.0) << "on no segment the circle grows";
        c.send(QEvent::MouseMove, onRing);
        EXPECT_EQ(c.view.hoveredSegment(), c.view.diagramLayer()->dataDescriptor().segments()[0]);
        // Read without moving the clock: going from the middle to a segment takes the growth back
        // at once.
        EXPECT_DOUBLE_EQ(c.scale(), 1.0);

        c.send(QEvent::MouseButtonPress, onRing, Qt::MouseEventSynthesizedByApplication);
        c.send(QEvent::MouseButtonRelease, onRing, Qt::MouseEventSynthesizedByApplication);
        EXPECT_TRUE(sent.empty()) << "presses the application made up are ignored";
        c.send(QEvent::MouseButtonPress, onRing);
        c.send(QEvent::MouseButtonRelease, onRing);
        ASSERT_EQ(sent.size(), 1u);
        // The segment carries the very row that was put into the statistician, which lets the
        // receiver of the action find its category.
        EXPECT_EQ(sent[0]->objectValue, row);
        EXPECT_EQ(c.view.selectedSegment(), sent[0]);
    }
}

TEST(QNCircleBackgroundViewTests, TheDiagramsAccessibleItemsAreSlicesOfItsMiddleStrip) {
    Circle c;
    c.view.setMainCirclePosition(QNMainCirclePositionCenter);
    EXPECT_FALSE(c.view.offersDiagramAccessibility()) << "nothing before the diagram is first shown";
    c.view.setDiagramHidden(false);
    EXPECT_TRUE(c.view.offersDiagramAccessibility());
    // Statistics without rows still give the diagram a label of its own, but no items.
    c.view.setDuplicatesStatistician(std::make_shared<DuplicatesStatistician>());
    EXPECT_EQ(c.view.diagramAccessibilityLabel(), QStringLiteral("No duplicates found"));
    EXPECT_TRUE(c.view.diagramAccessibilityItems().empty());

    auto statistician = std::make_shared<DuplicatesStatistician>();
    // Rows are added in falling size, so images come first whether the order follows insertion or
    // size.
    for (auto [criterion, size] : {std::pair{FilteringCriterion::images, 3000}, std::pair{FilteringCriterion::audio, 2000},
                                   std::pair{FilteringCriterion::video, 1000}})
        statistician->addStatistics(std::make_shared<DuplicatesStatistics>(std::make_shared<FilteringCriterionBox>(criterion), size, 1, 0, 0));
    c.view.setDuplicatesStatistician(statistician);
    ASSERT_EQ(c.view.diagramAccessibilityItems().size(), 3u);
    const QString first = c.view.diagramAccessibilityItems()[0].label;
    EXPECT_TRUE(first.endsWith(QStringLiteral(" found in ") + QString::fromStdString(*diagramTitle(FilteringCriterion::images)))) << first.toStdString();
    EXPECT_TRUE(first.startsWith(QString::fromStdString(fileStyleByteCountText(3000))));
    EXPECT_EQ(c.view.diagramAccessibilityLabel().split(QLatin1Char('\n')).size(), 3);

    // The frame is in global coordinates and keeps its 238 by 20 size, centred on the diagram. It
    // is stored here for the slice checks, which is why the view returns to 1000 by 700 before the
    // loop.
    const QRectF strip = c.view.diagramAccessibilityFrame();
    EXPECT_EQ(strip.size(), QSizeF(238, 20));
    EXPECT_EQ(strip.center(), QPointF(c.view.mapToGlobal(QPointF(500, 350))));
    // A resize moves the centred diagram, and the frames follow it at once.
    c.view.resize(800, 600);
    EXPECT_EQ(c.view.diagramAccessibilityFrame().center(), QPointF(c.view.mapToGlobal(QPointF(400, 300))));
    c.view.resize(1000, 700);
    // The strip is cut into equal widths regardless of category size: 238 / 3 is about 79.33, so
    // the slices start at offsets 0, 79.33 and 158.67.
    for (std::size_t i = 0; i < 3; ++i) {
        const QRectF item = c.view.diagramAccessibilityItemFrame(i);
        EXPECT_NEAR(item.width(), 238.0 / 3, 1e-9);
        EXPECT_NEAR(item.x(), strip.x() + 238.0 / 3 * double(i), 1e-9);
        EXPECT_EQ(item.height(), 20);
    }
    std::vector<QNDiagramSegmentPtr> sent;
    c.view.setDiagramAction([&](const QNDiagramSegmentPtr& s) { sent.push_back(s); });
    // Item indexes and segment indexes must match, because a click on item 1 is expected to
    // deliver segment 1.
    c.view.accessibilitySimulateClickForDiagramItemWithIndex(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], c.view.diagramLayer()->dataDescriptor().segments()[1]);
    c.view.setDiagramHidden(true);
    EXPECT_FALSE(c.view.offersDiagramAccessibility());
}


TEST(QNCircleBackgroundViewTests, AssistiveTechnologiesSeeOneButtonPerCategoryThatPressesItsSegment) {
    Circle c;
    c.view.setMainCirclePosition(QNMainCirclePositionCenter);
    // Qt caches this interface and keeps ownership, so the test must not delete it.
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&c.view);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->childCount(), 0) << "no diagram before it is shown";
    c.view.setDiagramHidden(false);
    ASSERT_EQ(view->childCount(), 1);
    // The pointer is kept while the statistics change, and its child count goes from 0 to 3. The
    // interface therefore has to ask the view each time instead of keeping a copy.
    QAccessibleInterface* diagram = view->child(0);
    EXPECT_EQ(diagram->childCount(), 0);
    auto statistician = std::make_shared<DuplicatesStatistician>();
    for (auto [criterion, size] : {std::pair{FilteringCriterion::images, 3000}, std::pair{FilteringCriterion::audio, 2000},
                                   std::pair{FilteringCriterion::video, 1000}})
        statistician->addStatistics(std::make_shared<DuplicatesStatistics>(std::make_shared<FilteringCriterionBox>(criterion), size, 1, 0, 0));
    c.view.setDuplicatesStatistician(statistician);
    ASSERT_EQ(diagram->childCount(), 3);
    EXPECT_EQ(diagram->text(QAccessible::Name), c.view.diagramAccessibilityLabel());
    EXPECT_EQ(diagram->rect(), c.view.diagramAccessibilityFrame().toRect());
    QAccessibleInterface* second = diagram->child(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->role(), QAccessible::Button);
    EXPECT_EQ(second->text(QAccessible::Name), c.view.diagramAccessibilityItems()[1].label);
    // Accessible rectangles are whole pixels while the slices have fractional widths, so the
    // view's frame is rounded before comparing.
    EXPECT_EQ(second->rect(), c.view.diagramAccessibilityItemFrame(1).toRect());
    EXPECT_EQ(diagram->indexOfChild(second), 1);
    std::vector<QNDiagramSegmentPtr> sent;
    c.view.setDiagramAction([&](const QNDiagramSegmentPtr& s) { sent.push_back(s); });
    ASSERT_NE(second->actionInterface(), nullptr);
    // Takes the route a screen reader would, and must end in the same diagram action as a mouse
    // click.
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], c.view.diagramLayer()->dataDescriptor().segments()[1]);
    c.view.setDiagramHidden(true);
    EXPECT_EQ(view->childCount(), 0);
}


TEST(QNCircleBackgroundViewTests, EveryPropertyIsAKeyThatAnnouncesItsWrites) {
    Circle c;
    std::vector<std::string> heard;
    // Declared after the list its callbacks write to, so the subscriptions are destroyed before
    // that list and before the view.
    std::vector<kv::Subscription> subscriptions;
    for (const std::string& key : c.view.propertyTable().keys())
        subscriptions.push_back(c.view.observe(key, kv::kObserveNew, [&heard](const kv::Change& change) { heard.push_back(change.keyPath); }));

    struct Case {
        const char* key;
        kv::AnyValue value;
    };
    for (const Case& k : {Case{"mainCircleBackgroundType", std::int64_t(QNMainCircleBackgroundTypeDark)}, Case{"mainCirclePosition", std::int64_t(QNMainCirclePositionCenter)},
                          Case{"mainCircleProgressType", std::int64_t(QNMainCircleProgressTypeScanning)}, Case{"mainCircleScale", 1.5},
                          Case{"mainCircleXCenterMultiplier", 0.5}, Case{"contentsHidden", true}, Case{"diagramHidden", true},
                          Case{"mainCirclePressed", true}, Case{"animates", true}, Case{"progressValue", 0.25}}) {
        SCOPED_TRACE(k.key);
        heard.clear();
        ASSERT_TRUE(c.view.setValueForKey(k.key, k.value).ok());
        EXPECT_EQ(c.view.valueForKey(k.key), k.value) << "the getter reads what the setter stored";
        // Looks for the key anywhere in the list, since one write may announce dependent
        // properties too.
        EXPECT_NE(std::find(heard.begin(), heard.end(), k.key), heard.end());
    }
    EXPECT_EQ(c.view.mainCircleLayer()->backgroundType(), QNMainCircleBackgroundTypeDark) << "a write by key runs the setter";
    EXPECT_DOUBLE_EQ(c.view.progressLayer()->progressValue(), 0.25);

    // The drag guard refuses quietly while the circle shows large.
    c.view.setAnimates(false);
    c.view.setMainCircleScale(4.31);
    // Cleared after the scale write, which announces itself, so that anything heard next would
    // come from the refused drag.
    heard.clear();
    c.view.setDraggingInside(true);
    EXPECT_TRUE(heard.empty());
    c.view.setMainCircleScale(1.0);
    heard.clear();
    c.view.setDraggingInside(true);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), std::string("draggingInside")), 1);

    // The diagram's segments, read-only, are announced as the pointer and the clicks pick them.
    c.view.setMainCirclePressed(false);
    c.view.setContentsHidden(false);
    c.view.setMainCirclePosition(QNMainCirclePositionCenter);
    c.view.setDiagramHidden(false);
    auto statistician = std::make_shared<DuplicatesStatistician>();
    statistician->addStatistics(std::make_shared<DuplicatesStatistics>(std::make_shared<FilteringCriterionBox>(FilteringCriterion::images), 5000, 3, 0, 0));
    heard.clear();
    c.view.setDuplicatesStatistician(statistician);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "duplicatesStatistician"), heard.end());
    EXPECT_FALSE(c.view.setValueForKey("hoveredSegment", kv::AnyValue()).ok());
    c.t.settle();
    const QPointF onRing(c.centre().x() - 101, 345);
    c.send(QEvent::MouseMove, onRing);
    advanceInFrames(c.t, 0.4);
    // The first move has set the hovered segment and its announcement is dropped here, so the
    // repeated move at the same point has to stay silent.
    heard.clear();
    c.send(QEvent::MouseMove, onRing);
    EXPECT_TRUE(heard.empty()) << "the same segment again is no change";
    c.send(QEvent::MouseButtonPress, onRing);
    c.send(QEvent::MouseButtonRelease, onRing);
    // The whole list is compared: the click happens on the segment already hovered, so the
    // selection is the sole change.
    EXPECT_EQ(heard, std::vector<std::string>{"selectedSegment"});
    const auto segment = c.view.diagramLayer()->dataDescriptor().segments()[0];
    EXPECT_EQ(c.view.valueForKey("selectedSegment").as<QNDiagramSegmentPtr>(), segment);
    EXPECT_EQ(c.view.valueForKey("hoveredSegment").as<QNDiagramSegmentPtr>(), segment);
    // A point near the corner, off the diagram. The list still holds the selection from the click,
    // so it is the last entry that shows the hover ending.
    c.send(QEvent::MouseMove, QPointF(5, 5));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "hoveredSegment");
    EXPECT_EQ(c.view.hoveredSegment(), nullptr);
}

TEST(QNCircleBackgroundViewTests, TheArrowButtonGivesTheCircleItsLooksAndItsOutlineAsFocusRing) {
    Circle c;
    c.view.setMainCirclePosition(QNMainCirclePositionCenter);
    // A child widget on the stack must go before its parent, or the parent would delete it.
    // Declaring it after the fixture ensures that order.
    QNMorphingArrowButton button(c.t.animator, &c.view);
    button.resize(300, 260);
    // Ties the button to the circle: from here on its hover and press states change the circle's
    // scale and shadow.
    button.setHostingLayer(c.view.arrowButtonHost());
    button.setButtonHovered(true);
    EXPECT_DOUBLE_EQ(c.scale(), 1.05);
    EXPECT_EQ(c.view.mainCircleLayer()->shadowType(), QNMainCircleShadowTypeRaised);
    button.setDown(true);
    // Setting a Qt button down does not send its pressed signal, so the test emits it.
    emit button.pressed();
    EXPECT_DOUBLE_EQ(c.scale(), 0.98);
    EXPECT_EQ(c.view.mainCircleLayer()->shadowType(), QNMainCircleShadowTypePressed);
    emit button.released();
    // The hover was never withdrawn, yet a release leads to 1.0 and not back to 1.05, as with
    // releasing the circle directly.
    EXPECT_DOUBLE_EQ(c.scale(), 1.0);
    EXPECT_EQ(c.view.mainCircleLayer()->shadowType(), QNMainCircleShadowTypeNormal);
    // The outline is 220 across, so in a 300 by 260 button the margins are (300 - 220) / 2 = 40
    // and (260 - 220) / 2 = 20. The scale changes above leave it as it is.
    EXPECT_EQ(button.focusRingPath().boundingRect(), QRectF(40, 20, 220, 220)) << "the circle's outline centred in the button";
}

}  // namespace circle_view_testing
}  // namespace quorin
