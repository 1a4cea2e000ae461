/*
 * Follows a toolbar item that puts a view into a container of its own and holds its minimum and
 * maximum size at the view's size hint. The tests change the content, replace the view and destroy
 * either the item or the container. Posted events are delivered after each such change, before its
 * effect is checked.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QToolBar>

#include "SpecificTools/UI/Toolbar/DynamicToolbarItem.h"
#include "SpecificTools/UI/tests/UITestSupport.h"

namespace quorin {
namespace {

TEST(DynamicToolbarItemTests, TheItemsSizeFollowsTheWrappedViewsSizeHint) {
    QToolBar toolbar;
    auto* item = new DynamicToolbarItem(&toolbar);
    EXPECT_EQ(item->view(), nullptr);
    auto* label = new QLabel(QStringLiteral("3 found"));
    item->setView(label);
    ASSERT_NE(item->view(), nullptr);
    EXPECT_NE(static_cast<QWidget*>(item->view()), static_cast<QWidget*>(label)) << "the item shows a container";
    EXPECT_EQ(item->view()->subview(), label);
    EXPECT_EQ(label->parentWidget(), item->view());
    EXPECT_EQ(item->minSize(), label->sizeHint());
    EXPECT_EQ(item->maxSize(), label->sizeHint());

    toolbar.addAction(item);
    toolbar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar));
    // The longer text changes the label's size hint without any call on the item, so the item has
    // to notice the change by itself.
    label->setText(QStringLiteral("1,234 duplicates found in 12 folders"));
    uitest::deliverPostedEvents();
    EXPECT_EQ(item->minSize(), label->sizeHint()) << "grown with its content";
    EXPECT_EQ(item->maxSize(), label->sizeHint());
    EXPECT_EQ(item->view()->size(), label->sizeHint());
    EXPECT_EQ(label->geometry(), item->view()->rect()) << "the view fills its container";

    item->setView(nullptr);
    EXPECT_EQ(item->view()->subview(), label) << "no view: the one there stays";

    auto* replacement = new QLabel(QStringLiteral("none"));
    // Watches the old label across the swap, because `label` dangles once the item has replaced
    // it.
    QPointer<QLabel> old(label);
    item->setView(replacement);
    uitest::deliverPostedEvents();
    EXPECT_EQ(item->view()->subview(), replacement);
    EXPECT_TRUE(old.isNull()) << "the replaced view goes";
    EXPECT_EQ(item->maxSize(), replacement->sizeHint());
}

TEST(DynamicToolbarItemTests, TheObservationEndsWithTheItemOrItsContainer) {
    auto item = std::make_unique<DynamicToolbarItem>();
    auto* label = new QLabel(QStringLiteral("a"));
    item->setView(label);
    QPointer<DynamicToolbarItemContainerView> container(item->view());
    // The item was not added to a toolbar here, so its own destruction is what takes the container
    // away.
    item.reset();
    uitest::deliverPostedEvents();
    EXPECT_TRUE(container.isNull()) << "the item takes its container with it";

    DynamicToolbarItem kept;
    auto* text = new QLabel(QStringLiteral("b"));
    kept.setView(text);
    const QSize before = kept.maxSize();
    // Deleting the container from outside has to clear the item's pointer to it, while the last
    // measured size stays in force.
    delete kept.view();
    uitest::deliverPostedEvents();
    EXPECT_EQ(kept.view(), nullptr);
    EXPECT_EQ(kept.maxSize(), before);
}

}  // namespace
}  // namespace quorin
