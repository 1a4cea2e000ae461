#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "SpecificTools/Sources/WebLinks/TDSService.h"
#include "SpecificTools/UI/Images/FileIconCache.h"
#include "SpecificTools/UI/Specifications/SpecificationsView.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "SpecificTools/UI/tests/StandInFileIcons.h"
#include "app/Sources/Application/ApplicationImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/PathControl.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/QNChainView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/SpecificationLabelsView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/SpecificationRowBuilders.h"
#include "app/tests/DetailedResultsTestSupport.h"

namespace quorin::app {
namespace {

// The flag, not the trailing slash, is what tells this helper from file(); the paths passed here
// carry the slash as well, so both agree.
FileUrl folder(std::string path) { return FileUrl::fromNative(std::move(path), true); }
FileUrl file(std::string path) { return FileUrl::fromNative(std::move(path), false); }

PathComponentPtr element(const std::optional<FileUrl>& url) { return std::make_shared<FileSystemPathComponent>(url); }

std::shared_ptr<FileIconCache> standInIcons() {
    return std::make_shared<FileIconCache>(std::make_shared<uitest::StandInFileIcons>());
}

// With no endpoint the optional stays empty, which is how a test gets a service that has no page
// to send a badge to.
std::shared_ptr<const TDSService> linksService(bool withEndpoint) {
    std::optional<QUrl> endpoint;
    if (withEndpoint) endpoint = QUrl(QStringLiteral("https://links.example.com/redirect"));
    return std::make_shared<TDSService>(TDSConfiguration(endpoint, "quorin", "quorin2"), nullptr, nullptr);
}

TEST(DetailedResultsRowPartsTests, PathCellsFollowTheElementKindsAndCollapseToTheLast) {
    PathControl control(nullptr, standInIcons());
    control.setCustomizedPathComponents(PathComponents{element(folder("/Volumes/Disk/")), element(folder("/Volumes/Disk/Photos/")),
                                                       element(file("/Volumes/Disk/Photos/sea.jpg"))});
    control.rebuildPathControlCells();
    control.applyPathControlCells();
    ASSERT_EQ(control.pathComponentCells().size(), 3u);
    // The title is the last part of the path, so "/Volumes/Disk/" gives "Disk" in spite of its
    // trailing slash.
    EXPECT_EQ(control.pathComponentCells()[0].title, QStringLiteral("Disk"));
    EXPECT_EQ(control.pathComponentCells()[2].path, std::filesystem::path("/Volumes/Disk/Photos/sea.jpg"));
    // Icon types are MIME names: the folder gives inode/directory, and sea.jpg gives image/jpeg
    // although no such file has to exist on the disk.
    EXPECT_EQ(control.pathComponentCells()[1].iconType, QStringLiteral("inode/directory"));
    EXPECT_EQ(control.pathComponentCells()[2].iconType, QStringLiteral("image/jpeg"));

    // There is no rebuild here, so the collapse has to work on the cells already built when they
    // are applied: three cells go down to the last one, sea.jpg.
    control.setCollapsed(true);
    control.applyPathControlCells();
    ASSERT_EQ(control.pathComponentCells().size(), 1u);
    EXPECT_EQ(control.pathComponentCells()[0].title, QStringLiteral("sea.jpg"));

    // No cells from the elements: collapsing keeps what shows.
    control.setCustomizedPathComponents(PathComponents{element(std::nullopt)});
    control.rebuildPathControlCells();
    control.applyPathControlCells();
    EXPECT_EQ(control.pathComponentCells().size(), 1u);

    // An element without a URL is dropped; the others keep their order.
    control.setCollapsed(false);
    // The null pointer at the end is a second kind of gap beside the element without a URL: four
    // elements go in and two cells come out.
    control.setCustomizedPathComponents(
        PathComponents{element(folder("/a/")), element(std::nullopt), element(folder("/a/b/")), nullptr});
    control.rebuildPathControlCells();
    control.applyPathControlCells();
    ASSERT_EQ(control.pathComponentCells().size(), 2u);
    EXPECT_EQ(control.pathComponentCells()[0].title, QStringLiteral("a"));
    EXPECT_EQ(control.pathComponentCells()[1].title, QStringLiteral("b"));

    // One row per element kind. An empty imageName means that the kind has no named picture, as
    // for the photo item; hasLocation is false for the kinds that are made from a name alone and
    // so have no path to open.
    struct Case {
        PathComponentPtr component;
        QString title, imageName;
        bool hasLocation;
    } cases[] = {
        {std::make_shared<ITunesLibraryPathComponent>(folder("/home/u/Music/Library/")), QStringLiteral("Library"),
         QStringLiteral("PathControlMusicLibraryIcon"), true},
        {std::make_shared<PhotosLibraryPathComponent>(folder("/home/u/Photos.library/")), QStringLiteral("Photos.library"),
         QStringLiteral("PathControlPhotosLibraryIcon"), true},
        {std::make_shared<PhotosItemPathComponent>(file("/home/u/p.heic")), QStringLiteral("p.heic"), QString(), true},
        {std::make_shared<PhotosAlbumPathComponent>("Summer"), QStringLiteral("Summer"), QStringLiteral("PathControlAlbumIcon"), false},
        {std::make_shared<ITunesArtistPathComponent>("Band"), QStringLiteral("Band"), QStringLiteral("PathControlArtistIcon"), false},
        {std::make_shared<ITunesAlbumPathComponent>("Live"), QStringLiteral("Live"), QStringLiteral("PathControlMusicAlbumIcon"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const auto cell = PathControl::adjustedComponentCell(*c.component);
        // The cell is optional, so it has to be checked before the expectations below dereference
        // it; an assert ends the test here instead.
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->title, c.title);
        EXPECT_EQ(cell->imageName, c.imageName);
        EXPECT_EQ(!cell->path.empty(), c.hasLocation);
    }
}

// Up to 99 high the circle of 5 is centred: at 40 it starts at (40 - 5) / 2 = 17.5, at 99 at 47,
// and the lines fill the space above and below. At 120 it stays 17.5 from the top, the top line
// keeps a length of 20 and so starts at -2.5, and the bottom line takes the remaining 120 - 22.5 =
// 97.5. Across a width of 20, the circle starts at 7.5 and the line, 1 wide, at 9.5.
TEST(DetailedResultsRowPartsTests, ChainGeometryIsFixedAtCreationAndSplitsAtAHundred) {
    // In top-left coordinates: y from the top edge.
    struct Case {
        double height;
        QRectF top, circle, bottom;
    } cases[] = {
        {40, QRectF(9.5, 0, 1, 17.5), QRectF(7.5, 17.5, 5, 5), QRectF(9.5, 22.5, 1, 17.5)},
        {99, QRectF(9.5, 0, 1, 47), QRectF(7.5, 47, 5, 5), QRectF(9.5, 52, 1, 47)},
        {120, QRectF(9.5, -2.5, 1, 20), QRectF(7.5, 17.5, 5, 5), QRectF(9.5, 22.5, 1, 97.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        QNChainView view(QSize(20, int(c.height)));
        EXPECT_EQ(view.painter().topLine(), c.top);
        EXPECT_EQ(view.painter().circle(), c.circle);
        EXPECT_EQ(view.painter().bottomLine(), c.bottom);
        // If the geometry followed the widget's size, a width of 60 would move the circle from 7.5
        // to 27.5.
        view.resize(60, 300);
        EXPECT_EQ(view.painter().circle(), c.circle) << "a resize moves nothing";
    }
}

TEST(DetailedResultsRowPartsTests, ChainPartsShowByPositionInWhiteOnlyOnASelectedListRow) {
    using V = ChainMarkPainter::Visibility;
    // The three flags stand for the top line, the circle and the bottom line, in that order. The
    // first copy has nothing above it and the last nothing below, a single one keeps just its
    // circle, and a row without a position shows no mark.
    const std::pair<std::optional<InEquivalencePosition>, V> visibility[] = {
        {std::nullopt, V{false, false, false}},
        {InEquivalencePosition::none, V{false, false, false}},
        {InEquivalencePosition::first, V{false, true, true}},
        {InEquivalencePosition::middle, V{true, true, true}},
        {InEquivalencePosition::last, V{true, true, false}},
        {InEquivalencePosition::single, V{false, true, false}},
    };
    for (const auto& [position, expected] : visibility) {
        // The -1 only labels the missing position in a failure's trace.
        SCOPED_TRACE(position ? int(*position) : -1);
        EXPECT_EQ(ChainMarkPainter::visibility(position), expected);
    }

    const QColor grey = QColor::fromRgb(ChainMarkPainter::kGrey), white(Qt::white);
    // White needs both conditions at once: an emphasized row outside the list view stays grey, and
    // so does a normal row inside it.
    struct Case {
        bool onListView;
        RowBackgroundStyle style;
        QColor expected;
    } colours[] = {
        {true, RowBackgroundStyle::emphasized, white},
        {true, RowBackgroundStyle::normal, grey},
        {false, RowBackgroundStyle::emphasized, grey},
    };
    for (const Case& c : colours) {
        QNChainView view(QSize(20, 40));
        view.setOnListView(c.onListView);
        view.setBackgroundStyle(c.style);
        EXPECT_EQ(view.painter().color(), c.expected);
    }
    // Emphasized comes first so that the colour is white before raised arrives; starting from
    // grey, the check could not tell a kept colour from a reset one.
    QNChainView view(QSize(20, 40));
    view.setOnListView(true);
    view.setBackgroundStyle(RowBackgroundStyle::emphasized);
    view.setBackgroundStyle(RowBackgroundStyle::raised);
    EXPECT_EQ(view.painter().color(), white) << "another style keeps the colour";

    // Drawn: a last copy on a selected row lights the top line and the circle, not the bottom.
    view.setInEquivalencePosition(InEquivalencePosition::last);
    // The points below come from the geometry for a height of 40: the top line covers y 0 to 17.5
    // around x 10, the circle spans 7.5 to 12.5 across with its centre at (10, 20), and the bottom
    // line would run from 22.5 to 40.
    const QImage image = testkit::renderWidget(view, 2);
    EXPECT_EQ(testkit::colorAt(image, QPointF(10, 5)), white);
    EXPECT_EQ(testkit::colorAt(image, QPointF(7.75, 20)), white) << "the circle's left side";
    EXPECT_EQ(testkit::colorAt(image, QPointF(10, 20)).alpha(), 0) << "the circle is not filled";
    EXPECT_EQ(testkit::colorAt(image, QPointF(10, 35)).alpha(), 0);
}

using testing::LinkOpener;

// Shows a labels view inside a window that records the links it is asked to open. The window owns
// the view, so the raw pointer is good for as long as the rig lives and must not be deleted.
struct BadgeRig {
    explicit BadgeRig(bool withLinks = true, std::vector<SpecificationLabel> labels = {SpecificationLabel::hardlink}) {
        auto* layout = new QVBoxLayout(&window);
        // Created without a parent; adding it to the layout below makes it a child of the window,
        // which both owns it and receives what its badges send upwards.
        view = new SpecificationLabelsView(&applicationNamedImages(), linksService(withLinks));
        view->setLabels(labels);
        // The buttons are made from the labels at this call, so the labels have to be set before
        // it.
        view->rebuildLabelButtons();
        layout->addWidget(view);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    // Needs at least one label; after the labels are cleared there is no first badge to return.
    SpecificationLabelButton& badge() { return *view->buttons().at(0); }
    // Sends the event straight to the badge, so a move beyond its edge still reaches it, as
    // happens in Qt while a button is held. The last argument is the state of the buttons after
    // the event: left for a press or a drag, none for a release.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, badge().mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&badge(), &event);
    }
    LinkOpener window;
    SpecificationLabelsView* view = nullptr;
};

// Follows two drags. The first leaves the badge and ends outside, so the badge goes back to full
// opacity and opens nothing. The second leaves, returns and ends inside, so the badge dims again
// on the way back and opens its page once.
TEST(DetailedResultsRowPartsTests, ABadgeOpensItsPageOnlyOnAReleaseInsideOrSpace) {
    BadgeRig rig;
    SpecificationLabelButton& badge = rig.badge();
    EXPECT_EQ(badge.accessibleName(), badge.text());
    EXPECT_EQ(badge.tdsLinkName(), "hardlink");
    // The outside point keeps the height of the inside one and lies 10 beyond the width, so it
    // leaves the badge sideways only.
    const QPoint inside = badge.rect().center(), outside(badge.width() + 10, inside.y());

    rig.mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(badge.alphaValue(), SpecificationLabelButton::kPressedAlpha);
    rig.mouse(QEvent::MouseMove, outside, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(badge.alphaValue(), 1.0);
    rig.mouse(QEvent::MouseButtonRelease, outside, Qt::NoButton);
    EXPECT_TRUE(rig.window.links.isEmpty()) << "released outside";

    rig.mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    rig.mouse(QEvent::MouseMove, outside, Qt::LeftButton);
    rig.mouse(QEvent::MouseMove, inside, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(badge.alphaValue(), SpecificationLabelButton::kPressedAlpha);
    rig.mouse(QEvent::MouseButtonRelease, inside, Qt::NoButton);
    EXPECT_DOUBLE_EQ(badge.alphaValue(), 1.0);
    // Comparing the whole list also proves that the first drag added nothing. The window reads the
    // recorded name from the sender's tdsLinkName property.
    EXPECT_EQ(rig.window.links, QStringList{QStringLiteral("hardlink")});

    badge.setFocus();
    QTest::keyClick(&badge, Qt::Key_Space);
    EXPECT_EQ(rig.window.links.size(), 2);
}

// Tries the three ways to press a badge, by mouse, by key and by a direct call, and expects no
// request to reach the window. The false from performPress is how the caller learns that nothing
// was opened.
TEST(DetailedResultsRowPartsTests, WithoutALinksEndpointABadgeOnlyShows) {
    BadgeRig rig(false);
    const QPoint inside = rig.badge().rect().center();
    rig.mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    rig.mouse(QEvent::MouseButtonRelease, inside, Qt::NoButton);
    QTest::keyClick(&rig.badge(), Qt::Key_Space);
    EXPECT_FALSE(rig.badge().performPress());
    EXPECT_TRUE(rig.window.links.isEmpty());
}

TEST(DetailedResultsRowPartsTests, BadgesLineUpFiveApartWithTheirTextInset) {
    // The same label is given twice on purpose: duplicates are not merged, so two badges of equal
    // kind stand side by side.
    BadgeRig two(true, {SpecificationLabel::hardlink, SpecificationLabel::hardlink});
    const auto buttons = two.view->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->x(), 0);
    // QRect::right() is the last pixel inside, hence the extra 1: for a badge 60 wide at x 0 it is
    // 59, and a neighbour at 65 gives 65 - 59 - 1 = 5.
    EXPECT_EQ(buttons[1]->x() - buttons[0]->geometry().right() - 1, SpecificationLabelsView::kSpacing);
    const QRect text = buttons[0]->labelTextField().geometry();
    EXPECT_EQ(text.left(), SpecificationLabelButton::kLeadingPadding);
    EXPECT_EQ(buttons[0]->width() - text.right() - 1, SpecificationLabelButton::kTrailingPadding);

    // No label list at all is a valid state and leaves the view without badges. The view is asked
    // for its buttons again, since the list taken earlier describes the old ones.
    two.view->setLabels(std::nullopt);
    two.view->rebuildLabelButtons();
    EXPECT_TRUE(two.view->buttons().empty());
}

// Hosts a SpecificationsView with the application's row builders. The builders are registered
// before the view is made, and the window owns the view.
struct FactsRig {
    FactsRig() {
        auto builders = std::make_shared<SpecificationsRowBuilders>();
        registerSpecificationRowBuilders(*builders, {standInIcons(), &applicationNamedImages(), linksService(true)});
        view = new SpecificationsView(builders, &window);
        window.setAutoFillBackground(true);
    }
    // No layout manages the view, so its geometry is set by hand. The items have to go in first,
    // because the height is taken from the size hint that they lead to.
    void show(std::vector<SpecificationsItemPtr> items, int width = 320) {
        view->setSpecifications(std::make_shared<Specifications>(std::move(items)));
        window.resize(width, 200);
        view->setGeometry(0, 0, width, view->sizeHint().height());
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    QWidget window;
    SpecificationsView* view = nullptr;
};

SpecificationsItemPtr textLine(std::string title, std::string value) {
    return std::make_shared<StringRepresentingSpecificationsItem>(std::move(title), SpecificationValue(std::move(value)), nullptr, 0, false);
}

// Six items give six rows in the same order, so the index tells the kind: 0 is text, 1 and 2 are
// levels, 3 is a list of path elements, 4 is a URL and 5 is the labels.
TEST(DetailedResultsRowPartsTests, RowsOfTheFiveLineKinds) {
    FactsRig rig;
    // At 104 characters the name cannot fit a view 320 wide, and its distinct start and ending
    // show where the text was cut.
    const std::string longValue = "a-very-long-file-name-that-does-not-fit-in-the-panel-at-all-" + std::string(40, 'x') + ".jpg";
    rig.show({textLine("Name", longValue),
              std::make_shared<LevelRepresentingSpecificationsItem>("Half", 0.5f, 0, false),
              std::make_shared<LevelRepresentingSpecificationsItem>("Full", 1.0f, 0, false),
              std::make_shared<PathComponentsRepresentingSpecificationsItem>(
                  "Where", 0, PathComponentsRepresentingSpecificationsItem::PathElements{element(folder("/home/")), element(folder("/home/u/"))},
                  file("/home/u/a.txt"), false),
              std::make_shared<URLRepresentingSpecificationsItem>("Path", 0, file("/tmp/b.txt"), false),
              std::make_shared<LabelsRepresentingSpecificationsItem>(std::vector<SpecificationLabel>{SpecificationLabel::hardlink})});
    ASSERT_EQ(rig.view->sections().size(), 6u);

    auto* title = qobject_cast<QLabel*>(rig.view->sections()[0]->leftView());
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->font().bold());
    EXPECT_TRUE(title->alignment() & Qt::AlignRight);
    // The opacity is compared with a tolerance because QColor keeps its channels as integers and
    // cannot hold 0.4 exactly.
    EXPECT_NEAR(title->palette().color(QPalette::WindowText).alphaF(), 0.4, 0.01);
    auto* value = qobject_cast<MiddleElidedLabel*>(rig.view->sections()[0]->rightView());
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->isElided());
    EXPECT_TRUE(value->shownText().startsWith(QStringLiteral("a-very")));
    EXPECT_TRUE(value->shownText().endsWith(QStringLiteral(".jpg"))) << "elided in the middle";
    EXPECT_EQ(value->toolTip().toStdString(), longValue);

    // Levels: 5 × the fraction (a level of 0 has nothing to show, so it gets no row).
    EXPECT_DOUBLE_EQ(qobject_cast<RatingLevelIndicator*>(rig.view->sections()[1]->rightView())->value(), 2.5);
    EXPECT_DOUBLE_EQ(qobject_cast<RatingLevelIndicator*>(rig.view->sections()[2]->rightView())->value(), 5);
    // Built directly, as there is no row to take an indicator for zero from.
    EXPECT_DOUBLE_EQ(RatingLevelIndicator(0).value(), 0);

    // The row with path elements and the row with a plain URL share the same button and the same
    // small path control, so both go through one loop.
    for (int row : {3, 4}) {
        SCOPED_TRACE(row);
        auto* reveal = qobject_cast<QToolButton*>(rig.view->sections()[row]->accessoryView());
        ASSERT_NE(reveal, nullptr);
        EXPECT_EQ(reveal->text(), QStringLiteral("Show in Folder"));
        EXPECT_EQ(reveal->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // The control sits somewhere inside the right view, so it is searched for among the
        // children instead of being cast from the view itself.
        auto* control = rig.view->sections()[row]->rightView()->findChild<CommonPathControl*>();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->height(), 14);
        EXPECT_EQ(control->font().pixelSize(), 11);
        EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
    }
    // Two elements make two cells: the file a.txt that was passed along with them adds no cell of
    // its own.
    EXPECT_EQ(rig.view->sections()[3]->rightView()->findChild<CommonPathControl*>()->pathComponentCells().size(), 2u);

    // A row of labels has no title, so its left view takes no height and the right view alone
    // decides how tall the row is.
    const auto& labels = rig.view->sections()[5];
    EXPECT_EQ(labels->leftView()->height(), 0);
    EXPECT_EQ(labels->heightView(), labels->rightView());
    EXPECT_EQ(qobject_cast<SpecificationLabelsView*>(labels->rightView())->buttons().size(), 1u);
}

// Saves two pictures for a person to look at: the facts rows, and the chain marks in each
// position, unselected and selected.
TEST(DetailedResultsRowPartsTests, Screenshots) {
    {
        FactsRig rig;
        rig.show({textLine("Name", "holiday-photo-from-the-beach-in-the-summer-of-2019-final-final.jpg"),
                  std::make_shared<LevelRepresentingSpecificationsItem>("Rating", 0.7f, 0, false),
                  std::make_shared<PathComponentsRepresentingSpecificationsItem>(
                      "Where", 0,
                      PathComponentsRepresentingSpecificationsItem::PathElements{
                          std::make_shared<ITunesLibraryPathComponent>(folder("/home/u/Music/")),
                          std::make_shared<ITunesArtistPathComponent>("Band"), std::make_shared<ITunesAlbumPathComponent>("Live")},
                      file("/home/u/Music/a.mp3"), false),
                  std::make_shared<LabelsRepresentingSpecificationsItem>(std::vector<SpecificationLabel>{SpecificationLabel::hardlink})},
                 300);
        // Shrinks the window from the 200 that show() gives it to the height of the rows plus a
        // margin of 4.
        rig.window.resize(300, rig.view->height() + 4);
        testkit::saveGallery(rig.window, QStringLiteral("facts-rows-and-badges"));
    }
    QWidget strip;
    strip.setAutoFillBackground(true);
    strip.resize(140, 40);
    const InEquivalencePosition positions[] = {InEquivalencePosition::first, InEquivalencePosition::middle, InEquivalencePosition::last,
                                               InEquivalencePosition::single};
    // Draws two sets of four marks, each 16 wide: the unselected set covers x 0 to 64 and the
    // selected one 70 to 134, inside the strip's 140.
    for (int selected = 0; selected < 2; ++selected) {
        for (int i = 0; i < 4; ++i) {
            auto* chain = new QNChainView(QSize(16, 20), &strip);
            chain->move(i * 16 + selected * 70, 0);
            chain->setOnListView(true);
            chain->setBackgroundStyle(selected ? RowBackgroundStyle::emphasized : RowBackgroundStyle::normal);
            chain->setInEquivalencePosition(positions[i]);
            // The chain draws only its marks, so the fill plays the part of the selected row's
            // background and lets the white marks show.
            if (selected) {
                chain->setAutoFillBackground(true);
                chain->setPalette(QPalette(QColor(0x2186F3)));
            }
        }
    }
    testkit::saveGallery(strip, QStringLiteral("chain-marks"));
}

}  // namespace
}  // namespace quorin::app

