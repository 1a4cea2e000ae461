/*
 * Checks what an accessibility client reads from a compound view: its parts' texts joined by
 * spaces into one static text. The tests build labels, fields and groups under a view, then read
 * it through Qt's accessibility interface. One covers the role and the absence of children, one
 * the rule for different kinds of part, and the last reading without showing and after changes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "SpecificTools/UI/Accessibility/AccessibilityCompoundTextElementView.h"

namespace quorin {
namespace {

QAccessibleInterface* accessibleOf(QWidget& widget) { return QAccessible::queryAccessibleInterface(&widget); }

// The label belongs to the parent either way; without a layout it is just a child, which is enough
// for the tests that look at text alone.
QLabel* addLabel(QWidget& parent, const QString& text) {
    auto* label = new QLabel(text, &parent);
    if (parent.layout()) parent.layout()->addWidget(label);
    return label;
}

TEST(AccessibilityCompoundTextElementViewTests, AFileNameAndSizeReadAsOneStaticTextWithoutChildren) {
    QWidget window;
    auto* view = new AccessibilityCompoundTextElementView(&window);
    new QHBoxLayout(view);
    addLabel(*view, QStringLiteral("IMG_0001.jpg"));
    addLabel(*view, QStringLiteral("2 MB"));
    window.show();

    QAccessibleInterface* accessible = accessibleOf(*view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("IMG_0001.jpg 2 MB"));
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("IMG_0001.jpg 2 MB"));
    // The labels must not turn up as children too, or a client could meet their text a second
    // time.
    EXPECT_EQ(accessible->childCount(), 0);
    EXPECT_EQ(accessible->child(0), nullptr);
    // The window lists the compound as its one element, not the labels inside it.
    QAccessibleInterface* windowAccessible = accessibleOf(window);
    ASSERT_EQ(windowAccessible->childCount(), 1);
    EXPECT_EQ(windowAccessible->child(0), accessible);
}

// What a part contributes: its value, else its name; a part without text gives way to its
// descendants; a part hidden on purpose is left out; no text at all reads as the empty text.
TEST(AccessibilityCompoundTextElementViewTests, EachPartReadsItsValueElseItsNameElseItsDescendants) {
    struct Case {
        const char* name;
        std::function<void(QWidget& view)> fill;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"value before name",
         [](QWidget& view) {
             // The field has both a value and a name; only "typed" may appear, joined to the label
             // by a space.
             auto* field = new QLineEdit(QStringLiteral("typed"), &view);
             field->setAccessibleName(QStringLiteral("field name"));
             addLabel(view, QStringLiteral("after"));
         },
         QStringLiteral("typed after")},
        {"a part without text gives way to its children",
         [](QWidget& view) {
             addLabel(view, QStringLiteral("first"));
             // The plain group has no text of its own, so its two labels stand in its place, after
             // "first".
             auto* group = new QWidget(&view);
             addLabel(*group, QStringLiteral("inner one"));
             addLabel(*group, QStringLiteral("inner two"));
         },
         QStringLiteral("first inner one inner two")},
        {"a hidden part is left out",
         [](QWidget& view) {
             addLabel(view, QStringLiteral("shown"));
             // An explicit hide() keeps the label hidden when the window is shown, while its
             // sibling appears with the window.
             addLabel(view, QStringLiteral("secret"))->hide();
         },
         QStringLiteral("shown")},
        {"empty labels and empty groups give the empty text",
         [](QWidget& view) {
             // Neither part may leave a stray space behind: the result is empty, not a lone
             // separator.
             addLabel(view, QString());
             new QWidget(&view);
         },
         QString()},
        {"no parts at all", [](QWidget&) {}, QString()},
    };
    // Each case gets its own window, filled before it is shown; c.name tells in a failure message
    // which case it was.
    for (const Case& c : cases) {
        QWidget window;
        auto* view = new AccessibilityCompoundTextElementView(&window);
        c.fill(*view);
        window.show();
        EXPECT_EQ(accessibleOf(*view)->text(QAccessible::Value), c.expected) << c.name;
        EXPECT_EQ(view->compoundText(), c.expected) << c.name;
    }
}

// The view is never shown here, so isVisible() is false for both labels, yet they must be read:
// not yet shown is not the same as hidden on purpose.
TEST(AccessibilityCompoundTextElementViewTests, AViewReadBeforeItIsShownReadsItsPartsAndFollowsTheirChanges) {
    AccessibilityCompoundTextElementView view;
    QLabel* name = addLabel(view, QStringLiteral("a.txt"));
    addLabel(view, QStringLiteral("1 KB"));
    EXPECT_EQ(accessibleOf(view)->text(QAccessible::Value), QStringLiteral("a.txt 1 KB"));
    // No show and no turn of the event loop comes between this change and the next read, so the
    // text must be up to date at once.
    name->setText(QStringLiteral("b.txt"));
    EXPECT_EQ(accessibleOf(view)->text(QAccessible::Value), QStringLiteral("b.txt 1 KB"));
    // A name given to the view wins for the name, never for the value.
    view.setAccessibleName(QStringLiteral("File"));
    EXPECT_EQ(accessibleOf(view)->text(QAccessible::Name), QStringLiteral("File"));
    EXPECT_EQ(accessibleOf(view)->text(QAccessible::Value), QStringLiteral("b.txt 1 KB"));
}

}  // namespace
}  // namespace quorin
