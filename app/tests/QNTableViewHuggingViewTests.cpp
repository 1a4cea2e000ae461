/*
 * Checks the size a hugging view reports for the table inside it, and that an empty table is
 * hidden from accessibility. The height is the larger of the summed row heights and 2, plus one
 * spacing per row. Apart from the first test, which builds its own views, the tests use Hugged,
 * change the model and read the result straight away, so the view must follow its rows without an
 * event loop running.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNTableViewHuggingView.h"
#include "platform/layers/tests/LayerTestClock.h"

namespace quorin {
namespace {

TEST(QNTableViewHuggingViewTests, TakesTheHeightOfAllRowsWithTheirSpacing) {
    layers::fixtures::LayerTestClock clock;
    struct Case {
        std::vector<int> rowHeights;
        double spacing;
        int expected;
    } cases[] = {
        {{}, 0, 2},               // no rows: a sliver
        {{}, 3, 2},
        {{24}, 0, 24},
        {{24}, 2, 26},
        {{20, 30, 25}, 2, 81},    // 75 + 3 × 2
        {{0, 0, 0}, 1, 5},        // rows of no height count as 2, spacing still per row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.rowHeights) + " spacing " + std::to_string(c.spacing));
        QNTableViewHuggingView view(clock.animator);
        QStandardItemModel model(int(c.rowHeights.size()), 1);
        auto* table = new QTableView(&view);
        table->setModel(&model);
        // The header raises positive heights below its minimum, which depends on the style, so a
        // row of 20 could otherwise come out taller and spoil the sums.
        table->verticalHeader()->setMinimumSectionSize(0);
        for (std::size_t row = 0; row < c.rowHeights.size(); ++row) table->setRowHeight(int(row), c.rowHeights[row]);
        // The rows already exist here, so the view must measure them when it gets the table and
        // not wait for a change.
        view.setTableViewToHug(table);
        view.setIntercellSpacingHeight(c.spacing);
        EXPECT_EQ(view.intrinsicSize().height(), c.expected);
    }
}

// A hugging view over an empty one-column table.
struct Hugged {
    // The view is the table's parent and deletes it, so the struct keeps a plain pointer.
    Hugged() : view(clock.animator), model(0, 1), table(new QTableView(&view)) {
        table->setModel(&model);
        view.setTableViewToHug(table);
    }
    // Declared before the view, which takes its animator, and so destroyed after it.
    layers::fixtures::LayerTestClock clock;
    QNTableViewHuggingView view;
    QStandardItemModel model;
    QTableView* table;
};

TEST(QNTableViewHuggingViewTests, IsTwoWideUntilLaidOutAndFollowsRowsComingAndGoing) {
    Hugged h;
    QNTableViewHuggingView& view = h.view;
    QStandardItemModel& model = h.model;
    // Fixes the height of new rows, so one row gives 22 and two give 44.
    h.table->verticalHeader()->setDefaultSectionSize(22);
    view.resize(0, 0);
    EXPECT_EQ(view.intrinsicSize(), QSize(2, 2));
    // Only the width is taken from the layout; the height of 10 does not count towards the hugged
    // height.
    view.resize(180, 10);
    EXPECT_EQ(view.intrinsicSize().width(), 180);
    model.appendRow(new QStandardItem(QStringLiteral("~/Pictures")));
    EXPECT_EQ(view.intrinsicSize().height(), 22);
    model.appendRow(new QStandardItem(QStringLiteral("~/Music")));
    EXPECT_EQ(view.sizeHint().height(), 44);
    model.removeRows(0, 2);
    EXPECT_EQ(view.sizeHint().height(), 2) << "empty again: the sliver";
}

TEST(QNTableViewHuggingViewTests, HasNoAccessibleChildrenWhileTheTableIsEmpty) {
    Hugged h;
    QStandardItemModel& model = h.model;
    // Fetched once and asked twice, so the child count must be worked out on each call. Qt owns
    // the interface; do not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&h.view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->childCount(), 0);
    model.appendRow(new QStandardItem(QStringLiteral("~/Documents")));
    EXPECT_GT(accessible->childCount(), 0) << "the table shows once it has rows";
}

}  // namespace
}  // namespace quorin
