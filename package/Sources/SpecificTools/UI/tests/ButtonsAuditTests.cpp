/*
 * Puts six kinds of button in one window and audits them for keyboard and assistive use. The audit
 * must find nothing wrong, and the Tab chain must follow the order in which the buttons were
 * added. Clearing one title afterwards must yield exactly one finding, which shows that the audit
 * notices a missing name.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "SpecificTools/UI/Buttons/ActivityButton.h"
#include "SpecificTools/UI/Buttons/DoubleClickButton.h"
#include "SpecificTools/UI/Buttons/FlatButton.h"
#include "SpecificTools/UI/Buttons/QNButton.h"
#include "SpecificTools/UI/Buttons/RecessedButton.h"
#include "SpecificTools/UI/Buttons/WindowMovableButton.h"
#include "SpecificTools/UI/TestKit/FocusAudit.h"
#include "platform/layers/tests/LayerTestClock.h"

namespace quorin {
namespace {

TEST(ButtonsAuditTests, EveryButtonIsNamedForAssistiveTechnologyAndReachedByTab) {
    layers::fixtures::LayerTestClock clock;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // The layout gives each button the window as parent, which lets findChild look up by object
    // name the two that have no variable of their own.
    auto add = [&](QWidget* button, const char* name) {
        button->setObjectName(QLatin1String(name));
        column->addWidget(button);
    };
    auto* styled = new QNButton(clock.animator);
    styled->setTitle(QStringLiteral("Remove Selected"));
    styled->setButtonStyle(4);
    add(styled, "removeSelected");
    auto* flat = new FlatButton(clock.animator);
    flat->setTitle(QStringLiteral("Photos"));
    add(flat, "photos");
    auto* activity = new ActivityButton(clock.animator);
    activity->setTitle(QStringLiteral("Scan"));
    add(activity, "scan");
    add(new DoubleClickButton(QStringLiteral("Open")), "open");
    add(new RecessedButton(QStringLiteral("Select")), "select");
    auto* movable = new WindowMovableButton;
    // This button is given no title or text, so its accessible name is set directly.
    movable->setAccessibleName(QStringLiteral("Move window"));
    add(movable, "moveWindow");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const auto findings = testkit::auditKeyboardAccess(window);
    EXPECT_TRUE(findings.empty()) << testkit::describe(findings).toStdString();
    const auto chain = testkit::tabChain(window);
    EXPECT_EQ(chain, (std::vector<QWidget*>{styled, flat, activity, window.findChild<QWidget*>("open"), window.findChild<QWidget*>("select"),
                                            movable}));

    // Without a title the audit finds the button: the title is what it is called.
    styled->setTitle(QString());
    EXPECT_EQ(testkit::auditKeyboardAccess(window).size(), 1u);
}

}  // namespace
}  // namespace quorin
