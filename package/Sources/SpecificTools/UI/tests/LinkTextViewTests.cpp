/*
 * Tests a text view that keeps the caller's text and its links apart and shows the two merged.
 * Links are inserted at an index or appended, each with a handler; the shown text marks them with
 * internal anchors, which the tests read from the document. LinkWindow shows the view in a real
 * window so that clicks, drags and Tab can reach the links and run their handlers. The last test
 * covers the view's height for a width and the container that takes over its size.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "SpecificTools/UI/TestKit/FocusAudit.h"
#include "SpecificTools/UI/Text/LinkTextView.h"
#include "SpecificTools/UI/Text/LinkTextViewContainerScrollView.h"

namespace quorin {
namespace {

const QUrl kHelp(QStringLiteral("https://example.com/help"));

// The anchor at a position of the shown text; empty where there is none.
QString anchorAtPosition(const LinkTextView& view, int position) {
    // A cursor's charFormat describes the character before it, so the cursor goes one further: for
    // position 0 it stands at 1. The position must therefore be that of an existing character.
    QTextCursor cursor(view.document());
    cursor.setPosition(position + 1);
    return cursor.charFormat().isAnchor() ? cursor.charFormat().anchorHref() : QString();
}

// The middle of the shown character at `position`, in the viewport's coordinates.
QPoint pointOf(const LinkTextView& view, int position) {
    // Takes the cursor rectangles on both sides of the character and goes halfway between them.
    // This holds only if both are on the same line; across a line break the second rectangle would
    // be at the start of the next line.
    QTextCursor from(view.document()), to(view.document());
    from.setPosition(position);
    to.setPosition(position + 1);
    const QRect a = view.cursorRect(from), b = view.cursorRect(to);
    return QPoint((a.left() + b.left()) / 2, a.center().y());
}

TEST(LinkTextViewTests, StartsWithoutLinksAsUnselectableStaticTextWithoutMarginsOrScrollBars) {
    LinkTextView view;
    EXPECT_TRUE(view.links().empty());
    EXPECT_TRUE(view.string().isEmpty());
    EXPECT_TRUE(view.isReadOnly());
    // With only the two link flags set, neither the mouse nor the keyboard can select text.
    EXPECT_EQ(view.textInteractionFlags(), Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard) << "no selection";
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view.document()->documentMargin(), 0);
    EXPECT_FALSE(view.openLinks());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&view)->role(), QAccessible::StaticText);
    EXPECT_EQ(view.linkFont().pixelSize(), 11) << "no font of its own: the small system font";
}

TEST(LinkTextViewTests, LinksGoToTheirIndicesInTheCallersTextHighestFirstLaterAddedFirstAtOneIndex) {
    struct Inserted {
        QString title;
        int index;
    };
    struct Case {
        const char* what;
        QString text;
        std::vector<Inserted> links;
        QString shown;
    };
    // Indices count in the caller's text, not in the shown one. Placing the highest first keeps
    // the lower ones valid: for "one place twice", X at 3 gives abcXdef, Z at 3 goes before it as
    // abcZXdef, and Y at 1 gives aYbcZXdef. An index past the end, such as 40, is taken as the
    // end. Indices are UTF-16 units, so the emoji takes up 0 and 1 and index 2 comes right after
    // it.
    const std::vector<Case> cases{
        {"at 0 of abc", "abc", {{"Go", 0}}, "Goabc"},
        {"at the end", "abc", {{"Go", 3}}, "abcGo"},
        {"beyond the end", "abc", {{"Go", 40}}, "abcGo"},
        {"two places", "abcdef", {{"X", 4}, {"Y", 1}}, "aYbcdXef"},
        {"one place twice", "abcdef", {{"X", 3}, {"Y", 1}, {"Z", 3}}, "aYbcZXdef"},
        {"markup is text", "<b>bold</b> & co", {{"<i>", 0}}, "<i><b>bold</b> & co"},
        {"beyond the BMP", QStringLiteral("\U0001F600!"), {{"L", 2}}, QStringLiteral("\U0001F600L!")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkTextView view;
        view.setString(c.text);
        for (const auto& link : c.links) view.insertLink(link.title, kHelp, link.index, [] {});
        EXPECT_EQ(view.toPlainText(), c.shown);
        EXPECT_EQ(view.string(), c.text) << "the caller's text stays apart";
    }

    LinkTextView view;
    view.setString(QStringLiteral("abc"));
    view.insertLink(QStringLiteral("Go"), kHelp, 0, [] {});
    // The anchor holds the link's number, not its URL. "Go" takes positions 0 and 1, and position
    // 2 is the "a" of the caller's text.
    EXPECT_EQ(anchorAtPosition(view, 0), QStringLiteral("qn-link:0"));
    EXPECT_EQ(anchorAtPosition(view, 1), QStringLiteral("qn-link:0"));
    EXPECT_EQ(anchorAtPosition(view, 2), QString()) << "the text itself is no link";
    QTextCursor link(view.document());
    link.setPosition(1);
    EXPECT_EQ(link.charFormat().foreground().color(), QColor(0, 0, 0xFF));
    EXPECT_EQ(link.charFormat().font().pixelSize(), 11);
    // With LineDistanceHeight the 1 is a distance added between lines, not a factor of their
    // height.
    EXPECT_EQ(view.document()->firstBlock().blockFormat().lineHeight(), 1);
    EXPECT_EQ(view.document()->firstBlock().blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
    view.setFont(QFont(QStringLiteral("Sans"), 15));
    // A new cursor is made in case the font change rebuilt the text, which could have moved the
    // old one.
    link = QTextCursor(view.document());
    link.setPosition(1);
    EXPECT_EQ(link.charFormat().font().pointSize(), 15) << "a font of its own goes to the links too";
}

TEST(LinkTextViewTests, AppendedLinksFollowTheTextOneSpaceEachAndRemovingThemLeavesTheText) {
    LinkTextView view;
    view.setString(QStringLiteral("Hard links save space."));
    view.appendLink(QStringLiteral("Learn more"), kHelp, [] {});
    view.appendLink(QStringLiteral("Settings"), kHelp, [] {});
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Hard links save space. Learn more Settings"));
    // The sentence has 22 characters, so with the space the first link starts at 23. "Learn more"
    // takes 10 more and a space follows, which puts "Settings" at 23 + 11 = 34.
    const int learn = int(QStringLiteral("Hard links save space. ").size());
    EXPECT_EQ(anchorAtPosition(view, learn), QStringLiteral("qn-link:0"));
    EXPECT_EQ(anchorAtPosition(view, learn - 1), QString()) << "the space is no link";
    EXPECT_EQ(anchorAtPosition(view, learn + 11), QStringLiteral("qn-link:1"));
    view.insertLink(QStringLiteral("Copies"), kHelp, 0, [] {});
    // An inserted link gets no space of its own, unlike an appended one, and the appended links
    // stay at the end.
    EXPECT_EQ(view.toPlainText(), QStringLiteral("CopiesHard links save space. Learn more Settings"));
    view.removeAllLinks();
    // The spaces that came with the appended links go with them.
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Hard links save space."));
    EXPECT_EQ(anchorAtPosition(view, 0), QString());
    EXPECT_TRUE(view.links().empty());
}

// A shown window with two links, whose handlers count their runs, and a field after the view for
// Tab to land on. The handlers capture this, so the struct must not move. The window is exposed
// before a test asks for positions, so the text is laid out by then.
struct LinkWindow {
    LinkWindow() {
        auto* layout = new QVBoxLayout(&window);
        view = new LinkTextView;
        view->setString(QStringLiteral("Copies are replaced by hard links."));
        view->appendLink(QStringLiteral("More"), kHelp, [this] { ++more; });
        view->appendLink(QStringLiteral("Options"), kHelp, [this] { ++options; });
        after = new QLineEdit;
        layout->addWidget(view);
        layout->addWidget(after);
        window.resize(420, 120);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Finds the first match, which works because neither link title occurs in the sentence before
    // them.
    int positionOf(const QString& title) const { return int(view->toPlainText().indexOf(title)); }
    QWidget window;
    LinkTextView* view;
    QLineEdit* after;
    int more = 0, options = 0;
};

TEST(LinkTextViewTests, AClickRunsTheLinksHandlerOnceAndOpensNothing) {
    LinkWindow w;
    // Aims at the second letter of the title, clear of the link's edge.
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, pointOf(*w.view, w.positionOf("More") + 1));
    EXPECT_EQ(w.more, 1);
    EXPECT_EQ(w.options, 0);
    EXPECT_TRUE(w.view->source().isEmpty()) << "the URL is not opened";
    EXPECT_EQ(w.view->toPlainText(), QStringLiteral("Copies are replaced by hard links. More Options"));
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, pointOf(*w.view, w.positionOf("Options") + 2));
    EXPECT_EQ(w.options, 1);
    // Position 3 lies within "Copies", outside both links.
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, pointOf(*w.view, 3));
    EXPECT_EQ(w.more + w.options, 2) << "plain text runs nothing";
    EXPECT_FALSE(w.view->textCursor().hasSelection());
}

TEST(LinkTextViewTests, ADragSelectsNothingAndOnlyLinksShowThePointingHand) {
    LinkWindow w;
    QWidget* viewport = w.view->viewport();
    // The sentence is 34 characters long, so the drag from 1 to 25 stays in plain text and never
    // touches a link.
    QTest::mousePress(viewport, Qt::LeftButton, {}, pointOf(*w.view, 1));
    QTest::mouseMove(viewport, pointOf(*w.view, 12));
    QTest::mouseMove(viewport, pointOf(*w.view, 25));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointOf(*w.view, 25));
    EXPECT_FALSE(w.view->textCursor().hasSelection());
    EXPECT_EQ(w.more + w.options, 0);
    QTest::mouseMove(viewport, pointOf(*w.view, w.positionOf("More") + 1));
    EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(viewport, pointOf(*w.view, 4));
    // Plain text gets the arrow and not the text cursor, since nothing in it can be selected.
    EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);
}

TEST(LinkTextViewTests, TabReachesEachLinkAndReturnRunsItOnce) {
    LinkWindow w;
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    w.view->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(w.view->hasFocus());
    // Taking the focus does not yet choose a link: the first Tab goes to "More", the second to
    // "Options", and the third leaves the view.
    QTest::keyClick(w.view, Qt::Key_Tab);
    QTest::keyClick(w.view, Qt::Key_Return);
    EXPECT_EQ(w.more, 1);
    EXPECT_EQ(w.options, 0);
    QTest::keyClick(w.view, Qt::Key_Tab);
    QTest::keyClick(w.view, Qt::Key_Return);
    EXPECT_EQ(w.more, 1);
    EXPECT_EQ(w.options, 1);
    QTest::keyClick(w.view, Qt::Key_Tab);
    EXPECT_TRUE(w.after->hasFocus()) << "after the last link Tab leaves the view";
    // The names are set so that the audit has nothing to report. The view itself gets no
    // accessible name here, because it uses its shown text as one.
    w.view->setObjectName(QStringLiteral("hardLinkExplanation"));
    w.after->setObjectName(QStringLiteral("folder"));
    w.after->setAccessibleName(QStringLiteral("Folder"));
    EXPECT_EQ(testkit::describe(testkit::auditKeyboardAccess(w.window)), QString()) << "named, and in the Tab chain";
    EXPECT_EQ(w.view->accessibleName(), w.view->toPlainText());
    w.view->removeAllLinks();
    EXPECT_EQ(w.view->focusPolicy(), Qt::NoFocus) << "without links there is nothing to reach";
}

TEST(LinkTextViewTests, ItIsAsHighAsItsTextAtItsWidthAndItsContainerIsAsLarge) {
    LinkTextView view;
    view.setString(QStringLiteral("Copies that are replaced by hard links share the space of one copy."));
    view.appendLink(QStringLiteral("More"), kHelp, [] {});
    const int oneLine = view.heightForWidth(2000), wrapped = view.heightForWidth(90);
    EXPECT_GT(oneLine, 0);
    EXPECT_GT(wrapped, oneLine * 2) << "wrapped onto several lines it is taller";
    // The height of 10 is wrong on purpose: the size hint has to follow from the width of 90
    // alone.
    view.resize(90, 10);
    EXPECT_EQ(view.sizeHint().height(), wrapped);

    auto* inner = new LinkTextView;
    inner->setString(QStringLiteral("Short"));
    LinkTextViewContainerScrollView container;
    container.setWidget(inner);
    EXPECT_EQ(container.sizeHint(), inner->sizeHint());
    LinkTextViewContainerScrollView other;
    other.setWidget(new QLabel(QStringLiteral("Not a link text")));
    // The container takes its size from a LinkTextView only; with another widget inside, its hint
    // is empty.
    EXPECT_EQ(other.sizeHint(), QSize(0, 0));
}

}  // namespace
}  // namespace quorin
