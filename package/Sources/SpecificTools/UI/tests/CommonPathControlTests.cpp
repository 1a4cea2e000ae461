/*
 * Tests path display from splitting to mouse input. A path, a file URL or a line of elements
 * becomes cells; the painter lays the cells out in a width and maps points back to them; a
 * standalone control and a list delegate then report which cell was clicked. The mouse tests take
 * their on-cell points from that same layout instead of fixed coordinates. Names with bytes that
 * are not UTF-8 must be shown with a replacement character while the path keeps its exact bytes.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "SpecificTools/UI/Images/FileIconCache.h"
#include "SpecificTools/UI/Images/NamedImages.h"
#include "SpecificTools/UI/PathControl/CommonPathControl.h"
#include "SpecificTools/UI/PathControl/CommonPathControlDelegate.h"
#include "SpecificTools/UI/PathControl/PathComponentsPainter.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "SpecificTools/UI/tests/LargePathModel.h"
#include "SpecificTools/UI/tests/StandInFileIcons.h"
#include "SpecificTools/UI/tests/UITestSupport.h"
#include "base/Sources/FileUrl.h"
#include "platform/kv/Object.h"
#include "platform/kv/PropertyTable.h"

namespace quorin {
namespace {

// A byte that is no UTF-8 in a folder name and in a file name.
const std::string kOddFolder = "caf\xE9";
const std::string kOddPath = "/data/" + kOddFolder + "/r\xFF" "port.txt";

std::vector<QString> titlesOf(const PathComponentCells& cells) {
    std::vector<QString> titles;
    for (const auto& cell : cells) titles.push_back(cell.title);
    return titles;
}

std::shared_ptr<FileIconCache> standInIcons() { return std::make_shared<FileIconCache>(std::make_shared<uitest::StandInFileIcons>()); }

// A line element as the results' view models make them: a title and, for a location, a URL.
class PathElement final : public kv::Object {
public:
    PathElement(std::string title, std::optional<FileUrl> url) : title_(std::move(title)), url_(std::move(url)) {}
    // The table is built on first use and shared by the elements; it exposes the two fields under
    // the keys "title" and "url".
    static const kv::PropertyTable& table() {
        static const auto t = kv::PropertyTableBuilder<PathElement>().stored("title", &PathElement::title_).stored("url", &PathElement::url_).build();
        return t;
    }
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    std::string title_;
    std::optional<FileUrl> url_;
};

TEST(PathComponentCellTests, OneCellPerElementFromTheRootEachWithTheExactBytesUpToIt) {
    // The path is split into "/", "data", "caf\xE9" and the file name, and each cell's path is the
    // prefix up to its own element. The false says that the last element is not a folder; those
    // before it must be folders because something lies below them.
    const auto cells = pathComponentCells(std::filesystem::path(kOddPath), false);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(titlesOf(cells), (std::vector<QString>{"/", "data", QStringLiteral("caf\uFFFD"), QStringLiteral("r\uFFFDport.txt")}));
    EXPECT_EQ(cells[0].path.native(), "/");
    EXPECT_EQ(cells[1].path.native(), "/data");
    EXPECT_EQ(cells[2].path.native(), "/data/" + kOddFolder) << "shown lossily, kept exactly";
    EXPECT_EQ(cells[3].path.native(), kOddPath);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(cells[i].isDirectory) << i;
        EXPECT_EQ(cells[i].iconType, QStringLiteral("inode/directory")) << i;
    }
    EXPECT_FALSE(cells[3].isDirectory);
    EXPECT_EQ(cells[3].iconType, QStringLiteral("text/plain")) << "by the name's extension, nothing read from disk";

    // Types by the name alone, names of one suffix alike, whatever the case.
    for (const auto& [name, type] : std::vector<std::pair<const char*, const char*>>{
             {"a.tar.gz", "application/x-compressed-tar"}, {"b.gz", "application/gzip"}, {"NOTES.TXT", "text/plain"},
             {"notes.txt", "text/plain"}, {"Makefile", "text/x-makefile"}, {"IMG_1.JPG", "image/jpeg"}}) {
        EXPECT_EQ(pathComponentCells(std::filesystem::path("/d/") / name, false).back().iconType, QLatin1String(type)) << name;
    }

    // The trailing slash makes no cell of its own: "/srv/photos/" gives "/", "srv" and "photos".
    const auto folder = pathComponentCells(FileUrl::fromNative("/srv/photos/", true));
    ASSERT_EQ(folder.size(), 3u);
    EXPECT_TRUE(folder.back().isDirectory) << "the folder mark makes the last a folder";
    EXPECT_EQ(displayedPath(folder), QStringLiteral("/srv/photos"));
    EXPECT_EQ(displayedPath(cells), QString::fromUtf8(kOddPath.data(), qsizetype(kOddPath.size())));
    EXPECT_TRUE(pathComponentCells(FileUrl()).empty());
}

TEST(PathComponentCellTests, ElementsOfAFactsLineGiveTheirTitlesAndLocations) {
    std::vector<std::shared_ptr<const kv::Object>> elements{
        std::make_shared<PathElement>("Music", FileUrl::fromNative("/home/ann/Music", true)),
        std::make_shared<PathElement>("Blue Train", std::nullopt),  // an album: no location
        std::make_shared<PathElement>("track\xFF.mp3", FileUrl::fromNative("/home/ann/Music/track\xFF.mp3", false)),
    };
    const auto cells = pathComponentCells(elements);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].path.native(), "/home/ann/Music");
    EXPECT_TRUE(cells[0].isDirectory);
    EXPECT_TRUE(cells[1].path.empty());
    EXPECT_TRUE(cells[1].iconType.isEmpty()) << "an album has no file-type icon";
    EXPECT_EQ(cells[2].path.native(), "/home/ann/Music/track\xFF.mp3");
    EXPECT_EQ(cells[2].iconType, QStringLiteral("audio/mpeg"));
    // One cell without a path changes the whole text: the titles are joined with a chevron instead
    // of being shown as a file path.
    EXPECT_EQ(displayedPath(cells), QStringLiteral("Music \u203A Blue Train \u203A track\uFFFD.mp3"))
        << "not every element is a location: the titles as shown";
}

// Five cells: the widths at which each gives way, middle first.
struct ElisionCase {
    const char* name;
    double shortBy;  // how much narrower than the natural width
    // One flag per cell: whether the shown title still equals the full one.
    std::vector<bool> whole;
    // Whether the cell still has room for a title, even if that is down to the ellipsis.
    std::vector<bool> titled;
};

TEST(PathComponentsPainterTests, MiddleCellsGiveWayFirstAndTheEndsLast) {
    const PathComponentsPainter painter(standInIcons());
    const QFont font = QFont(QStringLiteral("Sans"), 11);
    const auto cells = pathComponentCells(std::filesystem::path("/Volumes/Archive of 2023/Holiday pictures/IMG_2048.JPG"), false);
    ASSERT_EQ(cells.size(), 5u);
    const double natural = painter.sizeHint(cells, font).width();
    const auto full = painter.layout(cells, QRectF(0, 0, natural, 20), font);
    // How much titles 2, then 1 and 3, can give before only their ellipsis is left.
    const double ellipsis = std::ceil(QFontMetricsF(font).horizontalAdvance(QStringLiteral("\u2026")));
    // The room a title can give up before its ellipsis alone is left: a title 90 wide with an
    // ellipsis of 11 gives 79. The clamp to 0 covers a title narrower than the ellipsis, which
    // could otherwise make the sums below too small.
    auto slack = [&](std::size_t i) { return std::max(0.0, full.frames[i].title.width() - ellipsis); };
    // Each shortfall after the first lands just past a threshold. At slack(2) + 4 the middle title
    // has given what it can and the last 4 come from cells 1 and 3; past the slack of all five,
    // the middle title goes entirely. Cell 0 holds "/" and is expected whole in each case.
    const std::vector<ElisionCase> cases{
        {"natural width", 0, {true, true, true, true, true}, {true, true, true, true, true}},
        {"short by a little", 4, {true, true, false, true, true}, {true, true, true, true, true}},
        {"short by the middle's slack and more", slack(2) + 4, {true, false, false, true, true}, {true, true, true, true, true}},
        {"short by every slack but the ends'", slack(1) + slack(2) + slack(3) + 2, {true, false, false, false, false},
         {true, true, true, true, true}},
        {"the middle drops its title", slack(0) + slack(1) + slack(2) + slack(3) + slack(4) + 2, {true, false, false, false, false},
         {true, true, false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = painter.layout(cells, QRectF(0, 0, natural - c.shortBy, 20), font);
        ASSERT_EQ(layout.frames.size(), 5u);
        ASSERT_EQ(layout.separators.size(), 4u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(layout.frames[i].shownTitle == cells[i].title, c.whole[i]) << i << ": " << layout.frames[i].shownTitle.toStdString();
            EXPECT_EQ(!layout.frames[i].title.isEmpty(), c.titled[i]) << i;
            EXPECT_FALSE(layout.frames[i].icon.isEmpty()) << "every cell keeps its icon";
        }
        EXPECT_LE(layout.frames.back().cell.right(), natural - c.shortBy + 0.5) << "it fits";
    }
}

TEST(PathComponentsPainterTests, APointHitsTheCellDrawnThereAndNothingBetweenOrBeside) {
    const PathComponentsPainter painter(standInIcons());
    const QFont font(QStringLiteral("Sans"), 11);
    const auto cells = pathComponentCells(std::filesystem::path("/home/ann/notes.txt"), false);
    // The bounds run from x 10 to 410 and y 5 to 25. So the miss at (400, 15) lies inside them but
    // past the last cell, and the one at y 2 lies above them.
    const auto layout = painter.layout(cells, QRectF(10, 5, 400, 20), font);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(PathComponentsPainter::componentAt(layout, layout.frames[i].icon.center()), i);
        EXPECT_EQ(PathComponentsPainter::componentAt(layout, layout.frames[i].title.center()), i);
    }
    EXPECT_EQ(PathComponentsPainter::componentAt(layout, layout.separators[1].center()), std::nullopt) << "a chevron";
    EXPECT_EQ(PathComponentsPainter::componentAt(layout, QPointF(400, 15)), std::nullopt) << "beside the cells";
    EXPECT_EQ(PathComponentsPainter::componentAt(layout, QPointF(layout.frames[0].cell.center().x(), 2)), std::nullopt)
        << "above the bounds";
    const PathComponentsPainter plain;
    EXPECT_TRUE(plain.layout(cells, QRectF(0, 0, 400, 20), font).frames[1].icon.isEmpty()) << "no icons, no icon room";
    const QFont larger(QStringLiteral("Sans"), 22);
    EXPECT_GT(painter.layout(cells, QRectF(10, 5, 400, 20), larger).frames[1].title.width(), layout.frames[1].title.width())
        << "titles measured in another font are measured anew";
}

TEST(PathComponentsPainterTests, ANamedImageStandsForTheTypesIconOnlyWithImagesToDrawItFrom) {
    const QFont font(QStringLiteral("Sans"), 11);
    const NamedImages images;
    // The cell has no path and no icon type, so the named image is its one possible source of an
    // icon.
    const PathComponentCells cells{{QStringLiteral("Live"), {}, false, {}, QStringLiteral("PathControlMusicAlbumIcon")}};
    PathComponentsPainter painter;
    EXPECT_TRUE(painter.layout(cells, QRectF(0, 0, 200, 20), font).frames[0].icon.isEmpty()) << "no images: no icon";
    // The painter is handed a pointer, so the images are declared first and outlive it.
    painter.setNamedImages(&images);
    const auto layout = painter.layout(cells, QRectF(0, 0, 200, 20), font);
    ASSERT_FALSE(layout.frames[0].icon.isEmpty());
    QImage drawn(200, 20, QImage::Format_ARGB32_Premultiplied);
    // On a transparent start an alpha above 0 proves that something was painted; the painter is
    // ended before the image is read.
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    painter.paint(p, layout, cells, font, Qt::black);
    p.end();
    EXPECT_GT(drawn.pixelColor(layout.frames[0].icon.center().toPoint()).alpha(), 0) << "the image is drawn in the icon's place";
}

TEST(FileIconCacheTests, DrawsEachTypeOncePerSizeAndRatioUntilCleared) {
    auto provider = std::make_shared<uitest::StandInFileIcons>();
    FileIconCache cache(provider);
    const QPixmap one = cache.icon(QStringLiteral("inode/directory"), 14, 1);
    EXPECT_EQ(one.size(), QSize(14, 14));
    cache.icon(QStringLiteral("inode/directory"), 14, 1);
    EXPECT_EQ(provider->requests, 1);
    // The size is in logical units: 14 at ratio 2 is a pixmap of 28 by 28 pixels, drawn separately
    // from the one for ratio 1.
    const QPixmap two = cache.icon(QStringLiteral("inode/directory"), 14, 2);
    EXPECT_EQ(two.size(), QSize(28, 28));
    EXPECT_EQ(two.devicePixelRatio(), 2);
    EXPECT_EQ(provider->requests, 2);
    // An empty type gives a null pixmap without asking the provider: the count goes from 2 to 3
    // over this call, the clear and one redraw.
    EXPECT_TRUE(cache.icon(QString(), 14, 1).isNull());
    cache.clear();
    cache.icon(QStringLiteral("inode/directory"), 14, 1);
    EXPECT_EQ(provider->requests, 3);
}

// Counts what reaches a widget itself: presses, double clicks and context-menu requests.
class MouseRecorder : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0, doubleClicks = 0, menus = 0;

protected:
    // These overrides do not call the base class, so an event that reaches them stays accepted and
    // goes no further up.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
    void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
};

// A scroll area that records the menu requests its viewport passes on, in viewport coordinates.
class MenuRecordingArea : public QScrollArea {
public:
    std::vector<QPoint> requests;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override { requests.push_back(event->pos()); }
};

void requestMenu(QWidget& widget, QPoint at, QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse) {
    QContextMenuEvent event(reason, at, widget.mapToGlobal(at));
    // sendEvent delivers at once, so the effects can be checked on return, and the event may live
    // on the stack.
    QCoreApplication::sendEvent(&widget, &event);
}

// Holds a control 360 wide inside a recording parent that owns it. The path is short enough to
// leave free space on the right, where a test uses (355, 10) as a point beside the cells.
struct ControlFixture {
    ControlFixture() {
        control = new CommonPathControl(&parent, standInIcons());
        control->setObjectName(QStringLiteral("location"));
        control->setPathComponentCells(pathComponentCells(std::filesystem::path(kOddPath), false));
        control->setGeometry(0, 0, 360, 20);
        parent.resize(400, 40);
    }
    // Reads the current layout, so it follows the control's cells and size. The cell index must be
    // below the number of cells, here 4.
    QPoint centreOf(std::size_t cell) const { return control->pathLayout().frames[cell].cell.center().toPoint(); }
    MouseRecorder parent;
    CommonPathControl* control;
};

TEST(CommonPathControlTests, StartsWithNoRightClickedCellAndNamesThePathAsShown) {
    ControlFixture f;
    EXPECT_FALSE(f.control->rightClickedPathComponentCell());
    EXPECT_EQ(f.control->accessibleName(), QString::fromUtf8(kOddPath.data(), qsizetype(kOddPath.size())));
    EXPECT_GT(f.control->sizeHint().width(), 100);
}

TEST(CommonPathControlTests, ASingleClickGoesToTheParentAndOtherCountsAreTheControls) {
    ControlFixture f;
    QSignalSpy actions(f.control, &CommonPathControl::doubleAction);
    QTest::mouseClick(f.control, Qt::LeftButton, {}, f.centreOf(2));
    EXPECT_EQ(f.parent.presses, 1) << "the press of a single click is the parent's";
    EXPECT_EQ(actions.count(), 0) << "a single click starts nothing";

    // The double click's first press takes the parent's count from 1 to 2; the double-click event
    // itself stays with the control, which answers with doubleAction.
    uitest::sendDoubleClick(*f.control, f.centreOf(2));
    EXPECT_EQ(f.parent.presses, 2) << "only the first press of the double click passed on";
    EXPECT_EQ(f.parent.doubleClicks, 0);
    ASSERT_EQ(actions.count(), 1);
    const auto cell = actions.at(0).at(0).value<PathComponentCell>();
    EXPECT_EQ(cell.path.native(), "/data/" + kOddFolder) << "the cell's exact bytes";

    QTest::mouseDClick(f.control, Qt::LeftButton, {}, QPoint(355, 10));
    EXPECT_EQ(actions.count(), 1) << "beside the cells a double click reports nothing";
}

TEST(CommonPathControlTests, AMenuRequestRecordsTheCellThenGoesToTheEnclosingScrollAreasViewport) {
    MenuRecordingArea area;
    auto* content = new QWidget;
    content->resize(400, 60);
    auto* control = new CommonPathControl(content, standInIcons());
    control->setPathComponentCells(pathComponentCells(std::filesystem::path(kOddPath), false));
    control->setGeometry(10, 20, 360, 20);
    // The area takes ownership of the content. Nothing is scrolled, so the control's origin (10,
    // 20) in the content is also its place in the viewport, and mapTo adds that offset to the
    // clicked point.
    area.setWidget(content);
    area.resize(300, 100);
    EXPECT_EQ(control->enclosingScrollArea(), &area);

    const QPoint onCell = control->pathLayout().frames[3].cell.center().toPoint();
    requestMenu(*control, onCell);
    ASSERT_TRUE(control->rightClickedPathComponentCell());
    EXPECT_EQ(control->rightClickedPathComponentCell()->path.native(), kOddPath);
    ASSERT_EQ(area.requests.size(), 1u) << "the list's menu opens as for the rest of the row";
    EXPECT_EQ(area.requests[0], control->mapTo(area.viewport(), onCell));

    requestMenu(*control, QPoint(355, 10));
    EXPECT_FALSE(control->rightClickedPathComponentCell()) << "beside the cells: none";
    EXPECT_EQ(area.requests.size(), 2u);

    // With this policy Qt would normally open a menu of the widget's own actions; here the request
    // must still go to the area, raising the count from 2 to 3.
    control->setContextMenuPolicy(Qt::ActionsContextMenu);
    control->addAction(new QAction(QStringLiteral("Own"), control));
    requestMenu(*control, onCell);
    EXPECT_EQ(area.requests.size(), 3u) << "whatever its policy, the control has no menu of its own";

    // The point is the same as before, on cell 3, so it is the Keyboard reason alone that clears
    // the record.
    requestMenu(*control, onCell, QContextMenuEvent::Keyboard);
    EXPECT_FALSE(control->rightClickedPathComponentCell()) << "a keyboard request points at no cell";
}

TEST(CommonPathControlTests, OutsideAScrollAreaNoMenuOpensButTheCellIsRecorded) {
    ControlFixture f;
    EXPECT_EQ(f.control->enclosingScrollArea(), nullptr);
    // With no scroll area to pass it to, the request is kept: an ignored menu event would travel
    // on to the parent and raise its count.
    requestMenu(*f.control, f.centreOf(1));
    ASSERT_TRUE(f.control->rightClickedPathComponentCell());
    EXPECT_EQ(f.control->rightClickedPathComponentCell()->path.native(), "/data");
    EXPECT_EQ(f.parent.menus, 0) << "the request stops at the control";
}

using uitest::LargePathModel;

struct ListFixture {
    ListFixture() {
        list.setObjectName(QStringLiteral("copies"));
        // Uniform sizes let the view work out row positions from one size hint instead of asking
        // for one per row, which matters with this many rows.
        list.setUniformItemSizes(true);
        list.setModel(&model);
        list.setItemDelegate(delegate);
        // This policy turns a request into customContextMenuRequested, the signal that the
        // right-click test counts.
        list.setContextMenuPolicy(Qt::CustomContextMenu);
        list.resize(520, 400);
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // Rebuilds the widget state, row rectangle and font for the delegate's layout. visualRect is
    // in viewport coordinates, so the points computed from it can be sent to the viewport
    // directly.
    QStyleOptionViewItem option(const QModelIndex& index) {
        QStyleOptionViewItem o;
        o.initFrom(list.viewport());
        o.rect = list.visualRect(index);
        o.font = list.font();
        return o;
    }
    QPoint cellCentre(int row, std::size_t cell) {
        const QModelIndex index = model.index(row, 0);
        return delegate->pathLayout(option(index), index, delegate->cells(index)).frames[cell].cell.center().toPoint();
    }
    // Declaration order matters: the model must outlive the list that shows it, and the delegate
    // takes the list as its parent, so the list is built before the delegate and deletes it.
    LargePathModel model;
    QListView list;
    CommonPathControlDelegate* delegate = new CommonPathControlDelegate(LargePathModel::kCellsRole, standInIcons(), &list);
};

TEST(CommonPathControlDelegateTests, InALargeListASingleClickSelectsTheRowAndADoubleClickReportsTheCell) {
    ListFixture f;
    QSignalSpy actions(f.delegate, &CommonPathControlDelegate::doubleAction);
    QSignalSpy activations(&f.list, &QAbstractItemView::activated);
    const int row = 3;  // a name that is not UTF-8
    QTest::mouseClick(f.list.viewport(), Qt::LeftButton, {}, f.cellCentre(row, 5));
    EXPECT_TRUE(f.list.selectionModel()->isRowSelected(row, {})) << "the click selected the row";
    EXPECT_EQ(actions.count(), 0) << "and opened nothing";

    // Cells count from the root: 0 is "/", 1 Volumes, 2 Archive, 3 2000, 4 batch-0 and 5 the file.
    const QPoint folder = f.cellCentre(row, 4);
    uitest::sendDoubleClick(*f.list.viewport(), folder);
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).value<QModelIndex>().row(), row);
    const auto cell = actions.at(0).at(1).value<PathComponentCell>();
    EXPECT_EQ(cell.path.native(), "/Volumes/Archive/2000/batch-0") << "the folder cell";
    EXPECT_EQ(activations.count(), 0) << "the path took the double click";

    const QPoint file = f.cellCentre(row, 5);
    QTest::mouseDClick(f.list.viewport(), Qt::LeftButton, {}, file);
    ASSERT_EQ(actions.count(), 2);
    EXPECT_EQ(actions.at(1).at(1).value<PathComponentCell>().path.native(), LargePathModel::pathOf(row)) << "bytes round-trip";
    EXPECT_EQ(f.model.index(row, 0).data(Qt::AccessibleTextRole).toString(),
              QString::fromUtf8(LargePathModel::pathOf(row).c_str()));
}

TEST(CommonPathControlDelegateTests, ARightClickRecordsTheCellAndOpensTheListsMenu) {
    ListFixture f;
    QSignalSpy menus(&f.list, &QWidget::customContextMenuRequested);
    const int row = 10;
    const QPoint onCell = f.cellCentre(row, 2);
    QTest::mouseClick(f.list.viewport(), Qt::RightButton, {}, onCell);
    requestMenu(*f.list.viewport(), onCell);  // what the platform sends after the press
    // The record has two levels: the outer value says a row was right-clicked, the inner one which
    // cell, if any. A click beside the path keeps the first and leaves the second empty.
    ASSERT_TRUE(f.delegate->rightClickedPathComponentCell());
    EXPECT_EQ(f.delegate->rightClickedPathComponentCell()->index.row(), row);
    ASSERT_TRUE(f.delegate->rightClickedPathComponentCell()->cell);
    EXPECT_EQ(f.delegate->rightClickedPathComponentCell()->cell->path.native(), "/Volumes/Archive");
    EXPECT_EQ(menus.count(), 1);

    const QPoint beside(f.list.viewport()->width() - 6, onCell.y());
    QTest::mouseClick(f.list.viewport(), Qt::RightButton, {}, beside);
    requestMenu(*f.list.viewport(), beside);
    ASSERT_TRUE(f.delegate->rightClickedPathComponentCell());
    EXPECT_FALSE(f.delegate->rightClickedPathComponentCell()->cell) << "beside the cells: none";
    EXPECT_EQ(menus.count(), 2);
}

TEST(CommonPathControlDelegateTests, PagingThroughTheListMakesNoWidgets) {
    ListFixture f;
    // findChildren searches the whole tree, and the list is already shown here, so the view's own
    // viewport and scroll bars are part of the baseline.
    const auto before = f.list.findChildren<QObject*>().size();
    QScrollBar* bar = f.list.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 90'000) << "every row is in the list";
    for (int page = 0; page < 12; ++page) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // repaint paints at once, so the delegate has drawn each page before the next step.
        f.list.viewport()->repaint();
    }
    // After 12 page steps the top row must be past 120, so each step moved more than ten rows on
    // average.
    EXPECT_GT(f.list.indexAt(QPoint(5, 5)).row(), 120);
    bar->setValue(bar->maximum());
    f.list.viewport()->repaint();
    EXPECT_GT(f.list.indexAt(QPoint(5, 5)).row(), f.model.rowCount({}) - 100) << "the last page";
    EXPECT_EQ(f.list.findChildren<QObject*>().size(), before) << "rows are painted, not made";
}

}  // namespace
}  // namespace quorin
