/*
 * Checks a ring diagram from its numbers to its mouse handling: how values become shares, shares
 * become arcs, and a pointer position becomes a segment. Most of the mouse tests use one diagram
 * with four forced quarters, a delegate that writes down its calls and an action that writes down
 * what was sent. Points are written y-down as a widget gives them and flipped to the layer's y-up
 * space before use. Hovering depends on elapsed time, so the tests move a clock by hand between
 * pointer events.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNDiagramLayer.h"
#include "app/tests/MainCircleTestKit.h"

namespace quorin {
namespace diagram_testing {

using maincircle_testing::modelOf;

// Small shares are raised to 0.05 and the others give up the difference: 99 and 1 become 0.95 and
// 0.05. Values that are all zero share equally instead of dividing by zero, and no rows give no
// shares.
TEST(QNDiagramLayerTests, FractionsGiveEverySegmentAtLeastFivePercentAndAddUpToOne) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> values;
        std::vector<double> expected;
    };
    const std::vector<Case> cases{
        {"900 and 100", {900, 100}, {0.9, 0.1}},
        {"one percent row", {99, 1}, {0.95, 0.05}},
        {"all zero", {0, 0, 0, 0}, {0.25, 0.25, 0.25, 0.25}},
        {"one row", {42}, {1.0}},
        {"none", {}, {}},
        {"twenty equal rows", std::vector<std::uint64_t>(20, 7), std::vector<double>(20, 0.05)},
        // Past twenty rows the least share is an equal part, never a negative one.
        {"twenty-five rows, one large", [] {
             // With twenty-five rows, 25 × 0.05 = 1.25 would exceed the whole ring, so the minimum
             // drops to 1 / 25 = 0.04. That uses up everything, and the row of 1000 gets no more
             // than the rows of 1.
             std::vector<std::uint64_t> rows(25, 1);
             rows[0] = 1000;
             return rows;
         }(), std::vector<double>(25, 0.04)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> got = diagramFractions(c.values);
        ASSERT_EQ(got.size(), c.expected.size());
        double sum = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Comes ahead of the comparisons so that a division by a zero sum is reported as such,
            // and not only as a share that is off.
            EXPECT_FALSE(std::isnan(got[i]));
            EXPECT_GT(got[i], 0.0) << i;
            EXPECT_NEAR(got[i], c.expected[i], 1e-6) << i;
            sum += got[i];
        }
        // An empty result adds up to 0, not 1, so the sum is checked only when there are shares.
        if (!got.empty()) EXPECT_NEAR(sum, 1.0, 1e-9);
    }
}

QNDiagramSegmentPtr segment(std::uint64_t value) {
    auto s = std::make_shared<QNDiagramSegment>();
    s->segmentValue = value;
    s->segmentColor = Qt::red;
    return s;
}

// Writes each delegate call as one string, so a test can compare the calls and their order in a
// single check. Press and release may carry no segment and then say nil, while entering a segment
// is read without a null check and must carry one.
struct Recorder : QNDiagramMouseEventsDelegate {
    std::vector<std::string> calls;
    void mouseDidEnterDiagramLayer() override { calls.push_back("enter"); }
    void mouseDidLeaveDiagramLayer() override { calls.push_back("leave"); }
    void mouseDidEnterSegment(const QNDiagramSegmentPtr& s) override { calls.push_back("segment " + std::to_string(s->segmentValue)); }
    void mouseDidLeaveAllSegments() override { calls.push_back("no segment"); }
    void mouseDidPressSegment(const QNDiagramSegmentPtr& s) override { calls.push_back(s ? "press " + std::to_string(s->segmentValue) : "press nil"); }
    void mouseDidReleaseSegment(const QNDiagramSegmentPtr& s) override { calls.push_back(s ? "release " + std::to_string(s->segmentValue) : "release nil"); }
};

// A 238-point diagram whose frame starts at the origin of its superlayer (centre 119, 119), with
// four equal quarters 1, 2, 3, 4 from 3 o'clock counter-clockwise.
struct Ring {
    Ring() {
        diagram->setFrame(QRectF(0, 0, 238, 238));
        // The values 1000 to 4000 exist to be recognised in the recorded strings. By themselves
        // they would give unequal arcs, which is why the strokes are overwritten next; this has to
        // follow the populate call, which creates the segment layers.
        diagram->populateSegmentsForDataDescriptor(QNDiagramDataDescriptor({segment(1000), segment(2000), segment(3000), segment(4000)}));
        // Equal quarters make the clock points easy to name.
        for (std::size_t i = 0; i < 4; ++i) {
            diagram->segmentLayers()[i]->setStrokeStart(0.25 * double(i));
            diagram->segmentLayers()[i]->setStrokeEnd(0.25 * double(i + 1));
        }
        diagram->setMouseDelegate(recorder);
        // The action captures this, so a Ring has to stay where it was built; each test keeps it
        // as a local variable.
        diagram->setDiagramAction([this](const QNDiagramSegmentPtr& s) { sent.push_back(s ? std::to_string(s->segmentValue) : "nil"); });
    }
    // A point given y-down from the top-left of the diagram, as a widget reports it.
    static QPointF fromTop(double x, double y) { return QPointF(x, 238 - y); }
    // Reads the horizontal scale from the model transform, so the value is the one last set,
    // without waiting for an animation to get there.
    double scaleOf(std::size_t i) const { return modelOf<layers::Transform3D>(*diagram->segmentLayers()[i], "transform").m11; }
    double glowOf(std::size_t i) const { return modelOf<double>(*diagram->segmentLayers()[i], "shadowOpacity"); }

    layers::fixtures::LayerTestClock t;
    std::shared_ptr<QNDiagramLayer> diagram = QNDiagramLayer::layer(t.animator);
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<std::string> sent;
};

TEST(QNDiagramLayerTests, SegmentsTakeTheirSharesEndToEndOnARingInsetEighteenPoints) {
    layers::fixtures::LayerTestClock t;
    auto diagram = QNDiagramLayer::layer(t.animator);
    diagram->setFrame(QRectF(0, 0, 238, 238));
    diagram->populateSegmentsForDataDescriptor(QNDiagramDataDescriptor({segment(900), segment(100)}));
    ASSERT_EQ(diagram->segmentLayers().size(), 2u);
    const auto& first = diagram->segmentLayers()[0];
    const auto& second = diagram->segmentLayers()[1];
    EXPECT_NEAR(first->strokeStart(), 0, 1e-9);
    EXPECT_NEAR(first->strokeEnd(), 0.9, 1e-6);
    // Compared exactly, because the second arc must begin on the very number where the first ends.
    // The last arc likewise ends on exactly 1.0, so rounding leaves no gap at 3 o'clock.
    EXPECT_DOUBLE_EQ(second->strokeStart(), first->strokeEnd());
    EXPECT_DOUBLE_EQ(second->strokeEnd(), 1.0);
    EXPECT_NEAR(diagram->dataDescriptor().segments()[0]->fraction, 0.9, 1e-6);
    EXPECT_EQ(diagram->dataDescriptor().segmentValuesSum(), 1000u);
    // The ring: radius 101 around the middle, starting at 3 o'clock and going up first (y up).
    const QRectF ring = first->path().boundingRect();
    // Half of 238 is 119, less the inset of 18 gives a radius of 101, so the ring is 202 wide.
    EXPECT_NEAR(ring.width(), 202, 0.5);
    // The layer sits on the diagram's middle and its path is drawn around its own origin. That is
    // why the path starts at x 101 and not at 119 + 101.
    EXPECT_EQ(first->position(), QPointF(119, 119));
    EXPECT_NEAR(first->path().pointAtPercent(0).x(), 101, 0.5);
    EXPECT_GT(first->path().pointAtPercent(0.1).y(), 0) << "counter-clockwise as seen";
    // Statistics rows take the palette by position, wrapping after eleven.
    std::vector<DuplicatesStatisticsPtr> rows;
    // Twelve rows are one more than the palette has colours, so index 11 wraps to colour 0. Sizes
    // run from 10 to 21, which makes row 3 worth 13.
    for (int i = 0; i < 12; ++i)
        rows.push_back(std::make_shared<DuplicatesStatistics>(std::make_shared<FilteringCriterionBox>(FilteringCriterion::images), 10 + i, 1, 0, 0));
    const auto described = QNDiagramDataDescriptor::fromStatistics(rows);
    EXPECT_EQ(described.segments()[11]->segmentColor, QNDiagramDataDescriptor::palette()[0]);
    EXPECT_EQ(described.segments()[1]->segmentColor.rgb(), QColor(0x7B, 0xFF, 0xF9).rgb());
    EXPECT_EQ(described.segments()[3]->objectValue, rows[3]);
    EXPECT_EQ(described.segments()[3]->segmentValue, 13u);
    // Logs name the value and the row.
    EXPECT_EQ(segment(900)->description(), "QNDiagramSegment - size: 900 objectValue: (null)");
    const std::string row = described.segments()[3]->description();
    EXPECT_NE(row.find(" - size: 13 objectValue: DuplicatesStatistics("), std::string::npos) << row;
    EXPECT_NE(row.find(rows[3]->title().value_or("?")), std::string::npos) << row;
}

// The segment and the area are separate answers. The hole and the margin around the frame count as
// inside although no segment lies there; the margin reaches 25 points out but not 35.
TEST(QNDiagramLayerTests, HitTestsByClockPositionWithAHoleAndAnArea) {
    Ring r;
    struct Case {
        const char* name;
        QPointF point;  // y down from the top-left
        int segment;    // -1: none
        bool inside;
    };
    const std::vector<Case> cases{
        {"just above 3 o'clock", {230, 115}, 0, true},
        {"12 o'clock, a little left", {115, 8}, 1, true},
        {"just below 9 o'clock", {8, 123}, 2, true},
        {"6 o'clock, a little right", {123, 230}, 3, true},
        {"the hole", {119 + 50, 119}, -1, true},
        {"25 outside, beyond the ring", {-25, 119}, -1, true},
        {"35 outside", {-35, 119}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Flipping y matters for the result: (115, 8) becomes (115, 230), which is 4 left of and
        // 111 above the middle. That is just past a quarter turn, so it falls in segment 1.
        const QPointF p = Ring::fromTop(c.point.x(), c.point.y());
        EXPECT_EQ(r.diagram->isMouseInside(p), c.inside);
        const auto found = r.diagram->segmentLayerAt(p);
        if (c.segment < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            EXPECT_EQ(found, r.diagram->segmentLayers()[std::size_t(c.segment)]);
        }
    }
    // Offsets are y-up from the middle and the result counts turns counter-clockwise from 3
    // o'clock: straight up is 0.25, left 0.5 and down 0.75.
    EXPECT_NEAR(QNDiagramLayer::ringPositionOfOffset(0, 1), 0.25, 1e-12);
    EXPECT_NEAR(QNDiagramLayer::ringPositionOfOffset(-1, 0), 0.5, 1e-12);
    EXPECT_NEAR(QNDiagramLayer::ringPositionOfOffset(0, -1), 0.75, 1e-12);
}

// Entering is delayed but leaving is immediate. Moves during the wait update the position without
// restarting the wait, and a move out of the area ends it.
TEST(QNDiagramLayerTests, HoverWaitsAThirdOfASecondThenLiftsTheSegmentUnderTheLastPosition) {
    Ring r;
    const QPointF overSecond = Ring::fromTop(115, 8), overFourth = Ring::fromTop(123, 230), away = Ring::fromTop(-100, -100);
    r.diagram->mouseMoved(overSecond);
    r.t.advance(0.2);
    EXPECT_FALSE(r.diagram->mouseInside());
    r.diagram->mouseMoved(away);
    r.t.advance(0.5);
    EXPECT_TRUE(r.recorder->calls.empty()) << "leaving during the wait cancels the entry";

    r.diagram->mouseMoved(overSecond);
    r.t.advance(0.1);
    r.diagram->mouseMoved(overFourth);
    // 0.1 + 0.25 = 0.35 seconds since the first move, just over a third. Had the second move
    // restarted the wait, only 0.25 would have passed and the pointer would not be inside yet.
    r.t.advance(0.25);
    ASSERT_TRUE(r.diagram->mouseInside());
    EXPECT_EQ(r.recorder->calls, (std::vector<std::string>{"enter", "segment 4000"})) << "handled where the pointer is now";
    EXPECT_EQ(r.diagram->hoveredSegment(), r.diagram->dataDescriptor().segments()[3]);
    // There are three levels: 1.1 for the hovered segment, 1.07 for the others while the pointer
    // is inside, and 1.0 once it has left. Only the hovered segment glows.
    EXPECT_DOUBLE_EQ(r.scaleOf(3), 1.1);
    EXPECT_DOUBLE_EQ(r.glowOf(3), 1.0);
    EXPECT_DOUBLE_EQ(r.scaleOf(0), 1.07);
    EXPECT_DOUBLE_EQ(r.glowOf(0), 0.0);
    r.diagram->mouseMoved(overFourth);
    EXPECT_EQ(r.recorder->calls.back(), "segment 4000") << "told again on every move";
    EXPECT_EQ(r.recorder->calls.size(), 3u);
    // The middle is the hole, still inside the area. The hovered segment therefore falls back to
    // 1.07 and no leave is reported.
    r.diagram->mouseMoved(Ring::fromTop(119, 119));
    EXPECT_EQ(r.recorder->calls.back(), "no segment");
    EXPECT_EQ(r.diagram->hoveredSegment(), nullptr);
    EXPECT_DOUBLE_EQ(r.scaleOf(3), 1.07);
    r.diagram->mouseMoved(away);
    EXPECT_EQ(r.recorder->calls.back(), "leave");
    EXPECT_DOUBLE_EQ(r.scaleOf(3), 1.0);

    r.diagram->setHidden(true);
    r.recorder->calls.clear();
    r.diagram->mouseMoved(overSecond);
    // Longer than the wait, so silence here means the move was ignored and not merely still
    // pending.
    r.t.advance(0.5);
    r.diagram->mouseDown(overSecond);
    r.diagram->mouseUp(overSecond);
    EXPECT_TRUE(r.recorder->calls.empty()) << "hidden, it ignores the pointer";
    EXPECT_TRUE(r.sent.empty());
}

TEST(QNDiagramLayerTests, PressAndReleaseSelectAndSendTheSegmentOnlyInsideTheArea) {
    Ring r;
    const QPointF overThird = Ring::fromTop(8, 123);
    // A press needs no hover wait: the pressed segment goes to 1.085 at once and the others to
    // 1.07. Releasing inside puts the pressed one back to 1.07.
    r.diagram->mouseDown(overThird);
    EXPECT_DOUBLE_EQ(r.scaleOf(2), 1.085);
    EXPECT_DOUBLE_EQ(r.scaleOf(0), 1.07);
    r.diagram->mouseUp(overThird);
    EXPECT_EQ(r.diagram->selectedSegment(), r.diagram->dataDescriptor().segments()[2]);
    EXPECT_DOUBLE_EQ(r.scaleOf(2), 1.07);

    // Neither the hole nor the margin has a segment, yet a release there is still reported and
    // sent, as nil. This clears the selection made above. The release 35 points out reaches
    // neither the delegate nor the action.
    r.diagram->mouseDown(Ring::fromTop(119, 119));
    r.diagram->mouseUp(Ring::fromTop(119, 119));
    r.diagram->mouseUp(Ring::fromTop(-25, 119));
    r.diagram->mouseUp(Ring::fromTop(-35, 119));
    EXPECT_EQ(r.recorder->calls, (std::vector<std::string>{"press 3000", "release 3000", "press nil", "release nil", "release nil"}));
    EXPECT_EQ(r.sent, (std::vector<std::string>{"3000", "nil", "nil"})) << "the release 35 points out sends nothing";
    EXPECT_EQ(r.diagram->selectedSegment(), nullptr);

    // A delegate that is gone is not called.
    r.recorder.reset();
    r.diagram->mouseDown(overThird);
    r.diagram->mouseUp(overThird);
    EXPECT_EQ(r.sent.back(), "3000");
}


TEST(QNDiagramLayerTests, LayerGroupsPassMovesAndPressesOnInTheirOwnCoordinates) {
    Ring r;
    auto clickable = std::make_shared<QNClickableLayer>(r.t.animator);
    auto hoverable = std::make_shared<QNHoverableLayer>(r.t.animator);
    for (const layers::LayerPtr& group : {layers::LayerPtr(clickable), layers::LayerPtr(hoverable)}) group->setFrame(QRectF(500, 500, 300, 300));
    clickable->addSublayer(r.diagram);
    // The group's frame starts at (500, 500), so the same spot on the diagram is that much further
    // along in the superlayer's coordinates. The group has to take the offset off again, or no
    // segment would be hit.
    const QPointF overThird = Ring::fromTop(8, 123) + QPointF(500, 500);
    clickable->mouseDown(overThird);
    clickable->mouseUp(overThird);
    EXPECT_EQ(r.sent, (std::vector<std::string>{"3000"}));
    // Taken out of the first group before joining the second; the Ring's shared pointer keeps the
    // diagram alive in between.
    r.diagram->removeFromSuperlayer();
    hoverable->addSublayer(r.diagram);
    hoverable->mouseMoved(overThird);
    // Just over the hover wait of a third of a second, so the move passed on by the group has
    // taken effect.
    r.t.advance(0.35);
    EXPECT_EQ(r.diagram->hoveredSegment(), r.diagram->dataDescriptor().segments()[2]);
}

}  // namespace diagram_testing
}  // namespace quorin
