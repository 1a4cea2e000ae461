/*
 * Checks that layers end up where their constraints say, comparing whole frames with numbers
 * worked out from a 200 × 100 parent. A helper called on the small tree records a constraint and
 * leaves the frame alone; the frame changes when the animator is flushed or the parent is told to
 * lay out. So the tests build the tree, constrain it, run one of those two and then read frames.
 * The later ones cover sibling order, resizing, cycles and masks.
 */
#include <gtest/gtest.h>

#include "platform/layers/LayerHelpers.h"
#include "platform/layers/tests/LayerTestClock.h"

using namespace quorin::layers;
using fixtures::LayerTestClock;

namespace {

// A 200 × 100 parent holding a named 60 × 20 sibling at (10, 10) and the layer under test (50 × 20).
struct Placement {
    explicit Placement(bool flipped) {
        parent->setFrame({0, 0, 200, 100});
        parent->setGeometryFlipped(flipped);
        sibling->setName("sibling");
        sibling->setFrame({10, 10, 60, 20});
        parent->addSublayer(sibling);
        layer->setFrame({0, 0, 50, 20});
    }
    // Declared first because the initialisers of the three layers below read t.animator; members
    // are built in this order and destroyed in reverse.
    LayerTestClock t;
    LayerPtr parent = std::make_shared<Layer>(t.animator);
    LayerPtr sibling = std::make_shared<Layer>(t.animator);
    LayerPtr layer = std::make_shared<Layer>(t.animator);
};

}  // namespace

TEST(ConstraintLayoutTests, PlacementTable) {
    struct Case {
        const char* what;
        bool flipped;
        std::function<void(Placement&)> place;
        QRectF frame;
    };
    // Four different values, so that two sides mixed up would give another frame.
    const EdgeInsets insets{10, 20, 30, 40};  // top, left, bottom, right
    // With y up the bottom inset gives the origin: y = 30, height 100 − 10 − 30 = 60; with y down
    // the top inset does: y = 10. Centring works on middles: 100 + 5 and 50 − 3 give the middle
    // (105, 47), less half of 50 × 20 the origin (80, 37).
    const Case cases[] = {
        {"embedded: the top inset at the top on screen (y up)", false,
         [&](Placement& p) { embedLayer(*p.parent, p.layer, insets); }, {20, 30, 140, 60}},
        {"embedded: the top inset at the top on screen (y down)", true,
         [&](Placement& p) { embedLayer(*p.parent, p.layer, insets); }, {20, 10, 140, 60}},
        {"embedded without insets fills", false, [](Placement& p) { embedLayer(*p.parent, p.layer); }, {0, 0, 200, 100}},
        {"centred with an offset keeps its size", false,
         [](Placement& p) { embedLayerCentered(*p.parent, p.layer, {5, -3}); }, {80, 37, 50, 20}},
        {"centred on the parent, scaled 0.85, offset", false,
         [](Placement& p) {
             p.parent->addSublayer(p.layer);
             // The scale applies to the parent's middle and not to the layer's size: 100 × 0.85 +
             // 2 = 87 and 50 × 0.85 + 4 = 46.5, so the origin is (62, 36.5) and the size stays 50
             // × 20.
             alignCenteredToLayer(*p.layer, kSuperlayerName, {2, 4}, {0.85, 0.85});
         },
         {62, 36.5, 50, 20}},
        {"aligned to a sibling with insets", true,
         [](Placement& p) {
             p.parent->addSublayer(p.layer);
             alignWithLayer(*p.layer, "sibling", {1, 2, 3, 4});
         },
         {12, 11, 54, 16}},
        {"centred on a sibling", false,
         [](Placement& p) {
             p.parent->addSublayer(p.layer);
             alignCenteredToLayer(*p.layer, "sibling");
         },
         {15, 10, 50, 20}},
    };
    for (const auto& c : cases) {
        Placement p(c.flipped);
        c.place(p);
        EXPECT_EQ(p.layer->frame(), QRectF(0, 0, 50, 20)) << c.what << ": placed at layout, not before";
        p.t.animator->flush();
        EXPECT_EQ(p.layer->frame(), c.frame) << c.what;
        EXPECT_EQ(p.layer->presentation()->bounds().size(), c.frame.size()) << c.what << ": the commit carries it";
    }
}

// Placing in list order would centre the layer on the sibling's old middle (40, 20) and give (15,
// 10); the expected (105, 40) comes from the new middle (130, 50), so the sibling has to be placed
// first.
TEST(ConstraintLayoutTests, SiblingsArePlacedBeforeTheLayersThatReadThem) {
    Placement p(false);
    p.parent->addSublayer(p.layer);  // before the sibling in the list
    alignCenteredToLayer(*p.layer, "sibling");
    p.sibling->removeFromSuperlayer();
    p.parent->addSublayer(p.sibling);
    embedLayerCentered(*p.parent, p.sibling, {30, 0});  // the sibling moves to (100 + 30, 50)
    p.parent->layoutIfNeeded();
    EXPECT_EQ(p.sibling->frame(), QRectF(100, 40, 60, 20));
    EXPECT_EQ(p.layer->frame(), QRectF(105, 40, 50, 20));
}

TEST(ConstraintLayoutTests, AParentThatResizesPlacesItsSublayersAgain) {
    Placement p(false);
    embedLayer(*p.parent, p.layer, {5, 5, 5, 5});
    p.t.animator->flush();
    // No constraint is set again here: the new bounds alone must lead to a new layout, 300 − 5 − 5
    // = 290 by 50 − 5 − 5 = 40.
    p.parent->setBounds({0, 0, 300, 50});
    p.t.animator->flush();
    EXPECT_EQ(p.layer->frame(), QRectF(5, 5, 290, 40));
}

TEST(ConstraintLayoutTests, ACycleLeavesFramesAsTheyAre) {
    Placement p(false);
    p.parent->addSublayer(p.layer);
    p.layer->setName("layer");
    alignWithLayer(*p.layer, "sibling");
    alignWithLayer(*p.sibling, "layer");
    // The flush has to return although each layer waits for the other. Their widths differ, 50
    // against 60, which shows whose frame was taken.
    p.t.animator->flush();
    EXPECT_EQ(p.layer->frame().size(), QSizeF(60, 20)) << "one of the two is placed from the other's frame";
}

TEST(ConstraintLayoutTests, EmbeddingTwiceAddsTheSublayerOnce) {
    Placement p(false);
    embedLayer(*p.parent, p.layer);
    addSublayerIfNeeded(*p.parent, p.layer);
    // The two are the sibling from Placement and the layer, which was embedded and then offered
    // again.
    EXPECT_EQ(p.parent->sublayers().size(), 2u);
    EXPECT_TRUE(p.parent->hasConstraintLayout());
}

TEST(ConstraintLayoutTests, AConstrainedMaskIsPlacedInItsOwnersBoundsAndLaysOutItsOwnSublayers) {
    Placement p(false);
    auto owner = std::make_shared<Layer>(p.t.animator);
    embedLayer(*p.parent, owner);
    auto mask = std::make_shared<Layer>(p.t.animator);
    mask->setBounds({0, 0, 20, 20});
    auto ring = std::make_shared<Layer>(p.t.animator);
    ring->setBounds({0, 0, 10, 10});
    embedLayerCentered(*mask, ring);
    owner->setMask(mask);
    // For a mask the superlayer name stands for the layer it masks. The factor applies to that
    // layer's middle, so at 400 wide the mask's mid-x is 200 × 0.5 − 30 = 70.
    alignCenteredToLayer(*mask, kSuperlayerName, QSizeF(-30, 0), QSizeF(0.5, 1));
    p.t.animator->flush();
    EXPECT_EQ(mask->frame(), QRectF(10, 40, 20, 20)) << "mid-x 100 × 0.5 − 30 = 20, mid-y 50";
    EXPECT_EQ(ring->frame(), QRectF(5, 5, 10, 10)) << "the mask's own sublayers are laid out too";
    p.parent->setBounds({0, 0, 400, 100});
    p.t.animator->flush();
    EXPECT_EQ(mask->frame().center(), QPointF(70, 50)) << "follows its owner's new bounds";
}
