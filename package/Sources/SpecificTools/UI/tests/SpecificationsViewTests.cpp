#include <gtest/gtest.h>

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PreferencesWorkflow/Sources/Storage/PreferencesStorage.h"
#include "SpecificTools/UI/Specifications/SpecificationsLayout.h"
#include "SpecificTools/UI/Specifications/SpecificationsRowBuilders.h"
#include "SpecificTools/UI/Specifications/SpecificationsView.h"
#include "SpecificTools/UI/Views/QNView.h"
#include "SpecificTools/UI/tests/UITestSupport.h"
#include "platform/kv/qt/PropertyAdapter.h"

namespace quorin {
namespace {

// A row view of a fixed natural size.
class SizedBox final : public QWidget {
public:
    // The object name identifies the box in the checks, as rowValueNames reads it back from the
    // built rows.
    SizedBox(QSize hint, QString name) : hint_(hint) { setObjectName(std::move(name)); }
    QSize sizeHint() const override { return hint_; }
    void setHint(QSize hint) {
        hint_ = hint;
        // Tells Qt that the hint changed; without it the parent would get no request to lay out
        // again.
        updateGeometry();
    }

private:
    QSize hint_;
};

constexpr int kTitleHeight = 16;

// Titles 7 wide per letter; values 120 × 18; level values 80 × 12; badges 60 × 22 and the row's
// height; path values with a 16 × 16 reveal button. URL lines have no builder here.
std::shared_ptr<SpecificationsRowBuilders> standInBuilders() {
    auto builders = std::make_shared<SpecificationsRowBuilders>();
    // The width follows from the text: "Kind" has 4 letters and is 28 wide, "Where" has 5 and is
    // 35. The position tests rely on these numbers.
    auto title = [](const SpecificationsItem& item) {
        return new SizedBox(QSize(7 * int(item.title().size()), kTitleHeight), QString::fromStdString("title:" + item.title()));
    };
    builders->add<StringRepresentingSpecificationsItem>([title](const StringRepresentingSpecificationsItem& item) {
        // text() is dereferenced unchecked, so this builder may only run for an item that has a
        // text. The panel's data check has to come first.
        return std::make_shared<SpecificationsItemSection>(title(item), new SizedBox(QSize(120, 18), QString::fromStdString(*item.text())));
    });
    builders->add<LevelRepresentingSpecificationsItem>([title](const LevelRepresentingSpecificationsItem& item) {
        return std::make_shared<SpecificationsItemSection>(title(item), new SizedBox(QSize(80, 12), QStringLiteral("level")));
    });
    builders->add<LabelsRepresentingSpecificationsItem>([](const LabelsRepresentingSpecificationsItem&) {
        auto* badges = new SizedBox(QSize(60, 22), QStringLiteral("badges"));
        // The arguments are title, value, accessory and height view. The badges are both the value
        // and the height view, so they and not the empty title set the row's height.
        return std::make_shared<SpecificationsItemSection>(new SizedBox(QSize(0, 0), QStringLiteral("untitled")), badges, nullptr, badges);
    });
    builders->add<PathComponentsRepresentingSpecificationsItem>([title](const PathComponentsRepresentingSpecificationsItem& item) {
        return std::make_shared<SpecificationsItemSection>(title(item), new SizedBox(QSize(150, 14), QStringLiteral("path")),
                                                           new SizedBox(QSize(16, 16), QStringLiteral("reveal")));
    });
    return builders;
}

class ScriptedText final : public ValueFormatter {
public:
    explicit ScriptedText(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    // Ignores the value, so a case controls the formatter's answer separately from the item's own
    // value.
    std::optional<std::string> text(const SpecificationValue&) const override { return answer_; }

private:
    std::optional<std::string> answer_;
};

SpecificationsItemPtr text(std::string title, SpecificationValue value, bool developerOnly = false,
                           std::optional<std::optional<std::string>> formatterAnswer = std::nullopt) {
    // The outer optional says whether there is a formatter at all; the inner one is the answer
    // that formatter gives. Without an outer value the item gets a null formatter.
    std::shared_ptr<const ValueFormatter> formatter;
    if (formatterAnswer) formatter = std::make_shared<ScriptedText>(*formatterAnswer);
    return std::make_shared<StringRepresentingSpecificationsItem>(std::move(title), std::move(value), formatter, 0, developerOnly);
}

SpecificationsItemPtr level(std::string title, float value) {
    return std::make_shared<LevelRepresentingSpecificationsItem>(std::move(title), value, 0, false);
}

SpecificationsItemPtr labels(std::vector<SpecificationLabel> values) {
    return std::make_shared<LabelsRepresentingSpecificationsItem>(std::move(values));
}

SpecificationsItemPtr path(std::string title) {
    // The path has no elements, yet the two-row test expects a row for it: the builder draws a
    // fixed box and needs none.
    return std::make_shared<PathComponentsRepresentingSpecificationsItem>(std::move(title), 0,
                                                                          PathComponentsRepresentingSpecificationsItem::PathElements{},
                                                                          std::nullopt, false);
}

// A line kind of the window layer that builds its own row.
class OwnRowItem final : public SpecificationsItem, public SpecificationsViewItemSectionBuilder {
public:
    explicit OwnRowItem(std::string title) : SpecificationsItem(std::move(title), 0, false) {}
    // Always has data, so whether the row appears depends only on the panel using the item as its
    // own builder.
    bool hasSufficientData() const override { return true; }
    std::shared_ptr<SpecificationsItemSection> buildSection() const override {
        return std::make_shared<SpecificationsItemSection>(new SizedBox(QSize(30, kTitleHeight), QStringLiteral("own title")),
                                                           new SizedBox(QSize(40, 16), QStringLiteral("own value")));
    }
};

SpecificationsPtr specificationsOf(std::vector<SpecificationsItemPtr> items) {
    return std::make_shared<Specifications>(std::move(items));
}

std::vector<QString> rowValueNames(const SpecificationsView& view) {
    std::vector<QString> names;
    // Follows the order of the sections, so comparing the names checks which rows show and their
    // order as well.
    for (const auto& row : view.sections()) names.push_back(row->rightView()->objectName());
    return names;
}

std::vector<QWidget*> directChildren(QWidget& view) {
    // Only direct children count, since widgets nested inside a row's views are not the panel's
    // own. The copy into a vector allows comparison with a braced list.
    const auto found = view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::vector<QWidget*>(found.begin(), found.end());
}

struct PanelFixture {
    // At 320 wide the short titles and fixed values of these tests fit without being cut, so they
    // keep their natural widths.
    PanelFixture() { view.resize(320, 200); }
    SpecificationsView view{standInBuilders()};
};

TEST(SpecificationsViewTests, StartsEmptyWithOnlyTheGuide) {
    PanelFixture f;
    EXPECT_EQ(f.view.specifications(), nullptr);
    EXPECT_EQ(f.view.highlightedSpecification(), nullptr);
    EXPECT_FALSE(f.view.isDeveloperMode());
    EXPECT_EQ(f.view.currentHighlightedView(), nullptr);
    EXPECT_TRUE(f.view.sections().empty());
    EXPECT_EQ(directChildren(f.view), std::vector<QWidget*>{f.view.guideView()}) << "the highlighter is made on first use";
    // The size hint counts rows only; the guide, though a child, adds no height.
    EXPECT_EQ(f.view.sizeHint().height(), 0);
}

TEST(SpecificationsViewTests, ALineShowsWhenItHasDataAndItsModeAllowsIt) {
    struct Case {
        const char* what;
        std::vector<SpecificationsItemPtr> items;
        bool developerMode;
        std::vector<QString> rows;  // the value views' names
    };
    const std::vector<Case> cases{
        {"nothing at all", {}, false, {}},
        {"a text", {text("Kind", std::string("JPEG image"))}, false, {"JPEG image"}},
        {"a formatter's empty text hides even a text value", {text("Size", std::string("12"), false, std::string())}, false, {}},
        {"a formatter without text falls back to the text value", {text("Size", std::string("12 KB"), false, std::nullopt)}, false,
         {"12 KB"}},
        {"a formatter without text and no text value", {text("Size", std::int64_t(12), false, std::nullopt)}, false, {}},
        {"an empty text", {text("Kind", std::string())}, false, {}},
        {"level 0 and empty labels", {level("Rating", 0), labels({})}, false, {}},
        {"a level and a badge", {level("Rating", 0.6f), labels({SpecificationLabel::hardlink})}, false, {"level", "badges"}},
        {"developer-only outside developer mode", {text("Inode", std::string("42"), true)}, false, {}},
        {"developer-only in developer mode", {text("Inode", std::string("42"), true)}, true, {"42"}},
        {"no data even in developer mode", {text("Inode", std::string(), true)}, true, {}},
        {"a kind without a builder",
         {std::make_shared<URLRepresentingSpecificationsItem>("Link", 0, FileUrl::fromNative("/a", false), false)}, false, {}},
        {"a kind that builds its own row", {std::make_shared<OwnRowItem>("Own")}, false, {"own value"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new panel for each case, so the child check below cannot meet widgets left over from
        // the case before.
        PanelFixture f;
        f.view.setIsDeveloperMode(c.developerMode);
        f.view.setSpecifications(specificationsOf(c.items));
        EXPECT_EQ(rowValueNames(f.view), c.rows);
        if (c.rows.empty()) {
            EXPECT_EQ(directChildren(f.view), std::vector<QWidget*>{f.view.guideView()});
            EXPECT_TRUE(f.view.currentGeometry().rows.empty());
            EXPECT_EQ(f.view.sizeHint().height(), 0) << "no rows, no height";
        }
    }
    PanelFixture nil;
    nil.view.setSpecifications(specificationsOf({text("Kind", std::string("JPEG image"))}));
    nil.view.setSpecifications(nullptr);
    EXPECT_TRUE(nil.view.sections().empty());
    // The sections go at once, but their widgets wait for deferred deletion. Without this call the
    // old views would still be listed as children.
    uitest::deliverPostedEvents();
    EXPECT_EQ(directChildren(nil.view), std::vector<QWidget*>{nil.view.guideView()}) << "the old rows' views are gone";
}

TEST(SpecificationsViewTests, DeveloperOnlyRowsFollowTheBoundPreference) {
    PanelFixture f;
    auto preferences = PreferencesStorage::make();
    // The property is bound by name to the preference, so the changes below reach the panel
    // without the test calling its setter.
    auto bound = kv::qt::PropertyAdapter::bind(f.view, "isDeveloperMode", preferences, "developerMode");
    ASSERT_TRUE(bound.ok());
    f.view.setSpecifications(specificationsOf({text("Kind", std::string("Folder")), text("Inode", std::string("42"), true)}));
    EXPECT_EQ(rowValueNames(f.view), (std::vector<QString>{"Folder"}));
    preferences->setDeveloperMode(true);
    EXPECT_TRUE(f.view.isDeveloperMode());
    // No events are delivered between the change and this check, so the binding and the rebuild
    // must both run synchronously.
    EXPECT_EQ(rowValueNames(f.view), (std::vector<QString>{"Folder", "42"})) << "shown at once";
    preferences->setDeveloperMode(false);
    EXPECT_EQ(rowValueNames(f.view), (std::vector<QString>{"Folder"}));
}

TEST(SpecificationsViewTests, RowsAreRebuiltOnEverySetAndNeverOnAnItemEdit) {
    PanelFixture f;
    auto shown = specificationsOf({text("Kind", std::string("Folder"))});
    f.view.setSpecifications(shown);
    // A QPointer turns null when its widget is destroyed, which shows whether a row was really
    // replaced and not just filled anew.
    QPointer<QWidget> first = f.view.sections().at(0)->rightView();
    shown->setItems({text("Kind", std::string("Alias")), text("Size", std::string("3 KB"))});
    // Delivers anything the edit might have queued, so a delayed rebuild would be caught too.
    uitest::deliverPostedEvents();
    EXPECT_EQ(rowValueNames(f.view), (std::vector<QString>{"Folder"})) << "an edit of the items is not seen";
    EXPECT_TRUE(first);
    // This is the same pointer as before. A setter that returned early on an equal value would
    // leave the edited items unseen.
    f.view.setSpecifications(shown);
    EXPECT_EQ(rowValueNames(f.view), (std::vector<QString>{"Alias", "3 KB"}));
    uitest::deliverPostedEvents();
    EXPECT_FALSE(first) << "the old row's views were deleted";

    // Setting a property to the value it has rebuilds too.
    for (auto set : std::vector<std::function<void()>>{[&] { f.view.setIsDeveloperMode(false); },
                                                        [&] { f.view.setHighlightedSpecification(nullptr); }}) {
        // Taken anew on each pass, because the previous setter has already replaced the rows.
        QPointer<QWidget> before = f.view.sections().at(0)->rightView();
        set();
        uitest::deliverPostedEvents();
        EXPECT_FALSE(before);
    }
    // setProperty returns true only for a declared property that accepts the value; an undeclared
    // name would become a dynamic property and return false.
    EXPECT_TRUE(f.view.setProperty("isDeveloperMode", true)) << "bindings set it by name";
    // The null pointer is wrapped with its exact type so that the variant matches the property; an
    // empty variant would carry no type.
    EXPECT_TRUE(f.view.setProperty("specifications", QVariant::fromValue(SpecificationsPtr())));
    EXPECT_TRUE(f.view.sections().empty());
}

TEST(SpecificationsViewTests, OfTwoRowsWithOneTitleTheLaterIsHighlightedAndTheMatchIsByTitle) {
    PanelFixture f;
    f.view.setSpecifications(specificationsOf({text("Size", std::string("12 KB")), text("Kind", std::string("Text")),
                                               text("Size", std::string("12,288 bytes"))}));
    ASSERT_EQ(f.view.sections().size(), 3u) << "both rows show";
    // This item is not in the list and has another value, so the title is all it shares with the
    // rows. Rows 0 and 2 are both called "Size", and the later one must win.
    f.view.setHighlightedSpecification(text("Size", std::string("another object")));
    QWidget* later = f.view.sections().at(2)->rightView();
    EXPECT_EQ(f.view.currentHighlightedView(), later);
    QNView* highlighter = f.view.highlighterView();
    // The panel is never shown here, so isVisible() would be false in any case. isVisibleTo asks
    // whether the highlighter would show if the panel did.
    EXPECT_TRUE(highlighter->isVisibleTo(&f.view));
    // Two more on each side: a value of 120 × 18 gets a highlighter of 124 × 22.
    EXPECT_EQ(highlighter->geometry(), later->geometry().adjusted(-2, -2, 2, 2));
    EXPECT_EQ(highlighter->backgroundColor(), QColor(0xFF, 0xED, 0x0D));
    EXPECT_EQ(highlighter->cornerRadius(), 2);
    // Qt paints sibling widgets in the order of the child list, so standing directly before the
    // value means lying directly beneath it.
    const auto order = f.view.children();
    EXPECT_EQ(order.indexOf(highlighter) + 1, order.indexOf(later)) << "right under the value";
}

TEST(SpecificationsViewTests, TheHighlightMovesWithTheItemAndClears) {
    PanelFixture f;
    auto kind = text("Kind", std::string("Text"));
    auto size = text("Size", std::string("3 KB"));
    // Level 0 counts as no data, so this item is in the list but gets no row to highlight.
    auto hidden = level("Rating", 0);
    f.view.setSpecifications(specificationsOf({kind, size, hidden}));
    f.view.setHighlightedSpecification(kind);
    EXPECT_EQ(f.view.currentHighlightedView(), f.view.sections().at(0)->rightView());
    f.view.setHighlightedSpecification(size);
    EXPECT_EQ(f.view.currentHighlightedView(), f.view.sections().at(1)->rightView());
    EXPECT_EQ(f.view.highlighterView()->geometry(), f.view.sections().at(1)->rightView()->geometry().adjusted(-2, -2, 2, 2));
    f.view.setHighlightedSpecification(hidden);
    EXPECT_EQ(f.view.currentHighlightedView(), nullptr) << "a line without a row is not highlighted";
    EXPECT_FALSE(f.view.highlighterView()->isVisibleTo(&f.view));
    // Highlights a row again first, so that the null below has something to clear.
    f.view.setHighlightedSpecification(size);
    f.view.setHighlightedSpecification(nullptr);
    EXPECT_EQ(f.view.currentHighlightedView(), nullptr);
    EXPECT_FALSE(f.view.highlighterView()->isVisibleTo(&f.view));
}

TEST(SpecificationsViewTests, OneRowSitsTwoFromTheTopAndTwoFromTheBottom) {
    PanelFixture f;
    f.view.setSpecifications(specificationsOf({text("Kind", std::string("Text"))}));
    const auto& row = *f.view.sections().at(0);
    EXPECT_EQ(row.leftView()->geometry(), QRect(0, 2, 28, kTitleHeight)) << "the title is the anchor; 28 wide, as the guide's x";
    // The title is the anchor, so its 16 counts and not the value's 18: 2 + 16 + 2 = 20. Centred
    // on the title, the value reaches one above and one below it.
    EXPECT_EQ(f.view.sizeHint().height(), 2 + kTitleHeight + 2);
    EXPECT_EQ(row.rightView()->geometry().center().y(), row.leftView()->geometry().center().y()) << "centred on each other";
    EXPECT_EQ(row.rightView()->x(), 28 + 8) << "values start after the guide";
    EXPECT_EQ(f.view.guideView()->geometry().x(), 28);
}

TEST(SpecificationsViewTests, TwoRowsWithAnAccessoryShareTheColumnsAndStandFourApart) {
    PanelFixture f;
    f.view.setSpecifications(specificationsOf({path("Where"), text("Kind", std::string("Text"))}));
    ASSERT_EQ(f.view.sections().size(), 2u);
    const auto& where = *f.view.sections().at(0);
    const auto& kind = *f.view.sections().at(1);
    // "Where" is the wider title: 35.
    EXPECT_EQ(where.leftView()->geometry(), QRect(0, 2, 35, kTitleHeight));
    // The second row starts at 2 + 16 + 4 = 22. "Kind" alone needs 28 but gets the column's 35.
    EXPECT_EQ(kind.leftView()->geometry(), QRect(0, 2 + kTitleHeight + 4, 35, kTitleHeight)) << "as wide as the widest title";
    EXPECT_EQ(where.rightView()->x(), 43);
    EXPECT_EQ(kind.rightView()->x(), 43);
    ASSERT_NE(where.accessoryView(), nullptr);
    // QRect::right() is the last column inside the rectangle, hence the + 1. The value covers 43
    // to 192, so the accessory starts at 195.
    EXPECT_EQ(where.accessoryView()->x(), where.rightView()->geometry().right() + 1 + 2) << "2 after the value";
    EXPECT_EQ(where.accessoryView()->geometry().center().y(), where.rightView()->geometry().center().y());
    EXPECT_EQ(where.rightView()->geometry().center().y(), where.leftView()->geometry().center().y());
    EXPECT_EQ(f.view.sizeHint().height(), 2 + kTitleHeight + 4 + kTitleHeight + 2);
}

TEST(SpecificationsViewTests, ARowWhoseHeightViewIsGoneIsAnchoredOnItsTitle) {
    auto builders = standInBuilders();
    QPointer<QWidget> tall;
    builders->add<LevelRepresentingSpecificationsItem>([&](const LevelRepresentingSpecificationsItem&) {
        // The tall box is neither title, value nor accessory. It only lends the row its height,
        // and `tall` keeps track of it from outside.
        tall = new SizedBox(QSize(10, 40), QStringLiteral("tall"));
        return std::make_shared<SpecificationsItemSection>(new SizedBox(QSize(42, kTitleHeight), QStringLiteral("title")),
                                                           new SizedBox(QSize(80, 12), QStringLiteral("level")), nullptr, tall);
    });
    SpecificationsView view(builders);
    view.resize(320, 200);
    view.setSpecifications(specificationsOf({level("Rating", 0.4f)}));
    EXPECT_EQ(view.sizeHint().height(), 2 + 40 + 2) << "the height view sets the row's height";
    // The row is 40 high and the title 16, so the title starts at 2 + 12 = 14.
    EXPECT_EQ(view.sections().at(0)->leftView()->y(), 2 + (40 - kTitleHeight) / 2) << "centred on the height view";
    // Deleted behind the section's back, so the section must not keep handing out the old pointer.
    // Afterwards the title takes over as anchor and the row shrinks from 40 to 16.
    delete tall.data();
    uitest::deliverPostedEvents();
    EXPECT_EQ(view.sections().at(0)->anchorView(), view.sections().at(0)->leftView());
    EXPECT_EQ(view.sizeHint().height(), 2 + kTitleHeight + 2);
    EXPECT_EQ(view.sections().at(0)->leftView()->y(), 2);
}

TEST(SpecificationsViewTests, ARowViewsNewSizePlacesTheRowsAgain) {
    PanelFixture f;
    // Has to be shown: for a parent without a layout, Qt posts the layout request of
    // updateGeometry() only if that parent is visible.
    f.view.show();
    f.view.setSpecifications(specificationsOf({text("Kind", std::string("Text"))}));
    auto* value = static_cast<SizedBox*>(f.view.sections().at(0)->rightView());
    value->setHint(QSize(90, 30));
    uitest::deliverPostedEvents();
    EXPECT_EQ(value->geometry().size(), QSize(90, 30));
    EXPECT_EQ(f.view.sizeHint().height(), 2 + kTitleHeight + 2) << "the title is the anchor; the value only centres on it";
}

// The columns by the width alone.
TEST(SpecificationsLayoutTests, TheGuideStaysTwentyFromEachEdgeAndValuesGiveWayToTheWidth) {
    struct Case {
        const char* what;
        double titleWidth, valueWidth, width;
        double guide, value;
    };
    // At width 300 the guide may go up to 300 - 20 - 8 = 272, and a title of 500 is cut to that.
    // The value then gets 300 - 280 - 18 = 2, where 18 is the accessory's 16 and its gap of 2. At
    // width 30 the lower limit of 20 wins, and 30 - 28 - 18 is negative, so the value's width
    // becomes 0.
    const std::vector<Case> cases{
        {"narrow titles", 5, 60, 300, 20, 60},
        {"a wide title", 120, 60, 300, 120, 60},
        {"a title wider than the width allows", 500, 60, 300, 272, 2},
        {"too narrow for both margins", 500, 60, 30, 20, 0},
        {"a value wider than the rest", 40, 500, 300, 40, 300 - 48 - 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last field is empty because this row has no height view; only the widths matter
        // here.
        std::vector<SpecificationsRowSizes> rows{{QSizeF(c.titleWidth, 16), QSizeF(c.valueWidth, 16), QSizeF(16, 16), std::nullopt}};
        const auto geometry = SpecificationsLayout::layout(rows, c.width);
        EXPECT_EQ(geometry.guide.left(), c.guide);
        // The title always fills its column up to the guide: a title of 5 is widened to 20, one of
        // 500 is cut to 272.
        EXPECT_EQ(geometry.rows[0].title.width(), c.guide);
        EXPECT_EQ(geometry.rows[0].value.left(), c.guide + 8);
        EXPECT_EQ(geometry.rows[0].value.width(), c.value);
        // QRectF::right() is left plus width, so no + 1 is needed here, unlike with the integer
        // rectangles above. It holds for a value of width 0 too.
        EXPECT_EQ(geometry.rows[0].accessory.left(), geometry.rows[0].value.right() + 2);
    }
}

}  // namespace
}  // namespace quorin
