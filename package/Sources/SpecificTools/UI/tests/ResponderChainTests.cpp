/*
 * Checks how a named action finds the object that handles it. A chain starts at a widget and
 * climbs through the parents, with a view's controller right after the view, until it reaches the
 * application; the first object that answers the action takes it. A ControlAction uses its target
 * when it has one and such a chain otherwise. The responders record what they receive, so the
 * checks read their counters and lists.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "SpecificTools/UI/Controls/ControlAction.h"
#include "SpecificTools/UI/Responder/ResponderChain.h"
#include "SpecificTools/UI/tests/UITestSupport.h"

namespace quorin {
namespace {

using uitest::RefreshingPanel;
using uitest::RevealingController;

TEST(ResponderChainTests, AnActionGoesFromTheFocusedWidgetUpToTheApplication) {
    QWidget window;
    auto* panel = new RefreshingPanel(&window);
    RevealingController controller;
    // The field stays null until makeView runs, so the view is asked for before the chain is built
    // from the field.
    controller.view()->setParent(panel);
    ResponderChain chain(controller.field);
    EXPECT_EQ(chain.responders(), (std::vector<QObject*>{controller.field, controller.view(), &controller, panel, &window, qApp}));

    QObject sender;
    sender.setObjectName(QStringLiteral("menu item"));
    EXPECT_EQ(chain.targetForAction("revealInFinder"), &controller);
    EXPECT_TRUE(chain.sendAction("revealInFinder", &sender));
    // The controller records the sender's object name, so this also shows that the sender reached
    // the slot.
    EXPECT_EQ(controller.received, QStringList{QStringLiteral("menu item")});
    EXPECT_FALSE(chain.sendAction("noSuchAction", &sender));
    EXPECT_EQ(chain.targetForAction("noSuchAction"), nullptr);
}

TEST(ResponderChainTests, TheNearestResponderWinsAndPlainActionsNeedNoSender) {
    QWidget window;
    auto* panel = new RefreshingPanel(&window);
    RevealingController controller;
    controller.view()->setParent(panel);
    // From the panel the controller is not on the chain; from the field it comes first.
    EXPECT_TRUE(ResponderChain(panel).sendAction("refresh", nullptr));
    EXPECT_EQ(panel->refreshes, 1);
    EXPECT_TRUE(ResponderChain(controller.field).sendAction("refresh", nullptr));
    EXPECT_EQ(controller.received, QStringList{QStringLiteral("refresh")});
    EXPECT_EQ(panel->refreshes, 1);

    // Without a widget the chain starts at the focus widget, and ends at the application.
    const auto fromFocus = ResponderChain().responders();
    // Without a focus widget the front and the back are both the application.
    EXPECT_EQ(fromFocus.front(), QApplication::focusWidget() ? static_cast<QObject*>(QApplication::focusWidget()) : qApp);
    EXPECT_EQ(fromFocus.back(), qApp);
}

TEST(ResponderChainTests, AControlsActionGoesToItsTargetOrUpTheChainFromItsWindowsFocus) {
    QWidget window;
    auto* panel = new RefreshingPanel(&window);
    auto* control = new QWidget(panel);
    control->setObjectName(QStringLiteral("control"));
    ControlAction action;
    EXPECT_FALSE(action.send(*control)) << "no action";
    action.setAction("refresh");
    EXPECT_TRUE(action.send(*control)) << "no target: the chain from the control";
    EXPECT_EQ(panel->refreshes, 1);

    // A plain object beside the panel is not on the control's chain, so it gets the action only as
    // the target.
    auto* responder = new uitest::ActionResponder(&window);
    action.setTarget(responder);
    action.setAction("revealInFinder");
    EXPECT_TRUE(action.send(*control));
    EXPECT_EQ(responder->received, QStringList{QStringLiteral("reveal from control")});
    action.setAction("refresh");
    EXPECT_TRUE(action.send(*control));
    EXPECT_EQ(panel->refreshes, 1) << "a target takes it, not the chain";
    action.setAction("noSuchAction");
    EXPECT_FALSE(action.send(*control));

    // setTarget is not called again, so the action itself has to notice that its target was
    // deleted.
    delete responder;
    action.setAction("refresh");
    EXPECT_TRUE(action.send(*control)) << "a target gone: up the chain";
    EXPECT_EQ(panel->refreshes, 2);
}

}  // namespace
}  // namespace quorin
