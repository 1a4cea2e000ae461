/*
 * Builds small widget trees and checks which views get switched, which are visited and in what
 * order, and where an opacity is stored for a plain view, an animated one, a blurred one and a
 * window.
 */
#include <gtest/gtest.h>

#include <QGraphicsBlurEffect>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include "Tools/UI/ViewExtensions.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerService.h"
#include "platform/dispatch/tests/ManualExecutor.h"
#include "platform/layers/Animator.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"

namespace quorin {
namespace {

TEST(ViewExtensionsTests, SubviewsEnabledReachesControlsThroughPlainViewsAndLeavesTheRestAlone) {
    QWidget receiver;
    auto* plain = new QWidget(&receiver);
    auto* button = new QPushButton(plain);
    auto* slider = new QSlider(&receiver);
    setSubviewsEnabled(receiver, false);
    // isEnabledTo leaves out the given ancestor's own state, so these checks see whether the
    // widget itself was switched.
    EXPECT_FALSE(button->isEnabledTo(plain));
    EXPECT_FALSE(slider->isEnabledTo(&receiver));
    EXPECT_TRUE(plain->isEnabledTo(&receiver));
    EXPECT_TRUE(receiver.isEnabled());
    setSubviewsEnabled(receiver, true);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(slider->isEnabled());
}

TEST(ViewExtensionsTests, DeepEnumerationVisitsTheViewFirstAndSkipsWhatTheVisitorDeclines) {
    QWidget root;
    root.setObjectName("root");
    auto* a = new QWidget(&root);
    a->setObjectName("a");
    (new QWidget(a))->setObjectName("a1");
    auto* b = new QWidget(&root);
    b->setObjectName("b");
    (new QWidget(b))->setObjectName("b1");
    new QObject(b);  // not a view
    QStringList visited;
    deepEnumerateSubviews(root, [&](QWidget& view) {
        visited << view.objectName();
        // Declining a skips a1 only; the walk goes on with its sibling b.
        return view.objectName() != "a";
    });
    EXPECT_EQ(visited, QStringList({"root", "a", "b", "b1"}));
}

TEST(ViewExtensionsTests, OpacityGoesThroughTheViewsEffectOrItsWindow) {
    QWidget window;
    QWidget plain(&window);
    // A view without an effect reads as fully opaque; the first write then has to create one.
    EXPECT_FLOAT_EQ(opacity(plain), 1);
    setOpacity(plain, 0.25f);
    EXPECT_FLOAT_EQ(opacity(plain), 0.25f);
    ASSERT_NE(plain.graphicsEffect(), nullptr);

    // The animation effect needs an animator, which here gets a virtual clock and a manual
    // executor instead of real time and threads.
    dispatch::TimerService timers(std::make_shared<dispatch::VirtualClock>());
    auto animator = layers::Animator::create(timers, std::make_shared<dispatch::testing::ManualExecutor>());
    QWidget animated(&window);
    auto* effect = new layers::WidgetAnimationEffect(animator, layers::HostFlipping::Flipped, &animated);
    animated.setGraphicsEffect(effect);
    setOpacity(animated, 0.5f);
    // Read from the effect's motion, to show that the write went there and did not replace the
    // effect.
    EXPECT_DOUBLE_EQ(effect->motion().opacity(), 0.5);
    EXPECT_FLOAT_EQ(opacity(animated), 0.5f);

    QWidget blurred(&window);
    blurred.setGraphicsEffect(new QGraphicsBlurEffect(&blurred));
    setOpacity(blurred, 0.5f);
    EXPECT_FLOAT_EQ(opacity(blurred), 0) << "a view that cannot be faded reads 0";
    // The ignored write must leave the blur in place.
    EXPECT_NE(qobject_cast<QGraphicsBlurEffect*>(blurred.graphicsEffect()), nullptr);

    setOpacity(window, 0.75f);
    // Qt keeps a window's opacity in steps of 1/255: 0.75 * 255 = 191.25 is cut to 191 and reads
    // back as about 0.749, hence the tolerance.
    EXPECT_NEAR(opacity(window), 0.75f, 0.01f);
}

}  // namespace
}  // namespace quorin
