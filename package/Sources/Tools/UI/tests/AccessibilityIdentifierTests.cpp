/*
 * Checks that identifiers round-trip through object names on several kinds of object, and that a
 * widget set up as a group reports the grouping role and its name through Qt's accessibility
 * interface.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QWidget>

#include "Tools/UI/AccessibilityIdentifier.h"

namespace quorin {
namespace {

TEST(AccessibilityIdentifierTests, IdentifiersAreObjectNamesOnMenusActionsViewsAndWindows) {
    QWidget window;
    QWidget view(&window);
    QMenu menu;
    QAction action(QStringLiteral("Open"));
    // Each object goes from no identifier to a set one and back to none, the same text being
    // reused since the objects take turns.
    for (QObject* object : std::initializer_list<QObject*>{&window, &view, &menu, &action}) {
        EXPECT_EQ(tzAccessibilityIdentifier(*object), std::nullopt);
        setTzAccessibilityIdentifier(*object, QStringLiteral("main.item"));
        EXPECT_EQ(tzAccessibilityIdentifier(*object), QStringLiteral("main.item"));
        EXPECT_EQ(object->objectName(), QStringLiteral("main.item"));
        setTzAccessibilityIdentifier(*object, std::nullopt);
        EXPECT_EQ(tzAccessibilityIdentifier(*object), std::nullopt);
    }
    // The view held this name during the loop, so finding nothing shows that clearing reached the
    // object name itself.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("main.item")), nullptr);
}

TEST(AccessibilityIdentifierTests, AGroupAnswersTheGroupingRoleWithItsIdentifierAsName) {
    QWidget window;
    QWidget group(&window);
    QWidget plain(&window);
    // Asked before: the interface made then is replaced.
    ASSERT_NE(QAccessible::queryAccessibleInterface(&group), nullptr);
    setupAsAccessibilityGroup(group, QStringLiteral("scanLocations"));
    // Queried afresh, because setup deletes the interface made above.
    auto* interface = QAccessible::queryAccessibleInterface(&group);
    ASSERT_NE(interface, nullptr);
    EXPECT_EQ(interface->role(), QAccessible::Grouping);
    EXPECT_EQ(interface->text(QAccessible::Name), QStringLiteral("scanLocations"));
    EXPECT_EQ(group.objectName(), QStringLiteral("scanLocations"));
    // The factory is installed by now, so this shows that it passes over widgets without the mark.
    EXPECT_NE(QAccessible::queryAccessibleInterface(&plain)->role(), QAccessible::Grouping);
}

}  // namespace
}  // namespace quorin
