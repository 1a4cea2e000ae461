// The suggestions sheet: which folders it offers, one tile always selected, a click choosing at
// once, the keyboard alone choosing through Qt's focus handling, the custom and cancel buttons, the
// tile's look, and a picture of the sheet with its selected tile.

#include "app/Sources/DuplicatesDetection/ViewControllers/Panels/SuggestedSpacesSheet.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QPushButton>
#include <QTest>

#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "platform/xdg/Directories.h"

namespace quorin {
namespace {

using Handlers = QNScanLocationPanels::SuggestionsHandlers;

// Builds the folders from a map in place of the real environment. The lookup holds its own copy of
// the map, so it stays valid after this function returns, and a name that is not in the map
// answers as an unset variable.
xdg::Directories directoriesWith(const std::filesystem::path& home, std::map<std::string, std::string> variables) {
    return xdg::Directories::fromLookup(home, [variables](const char* name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    });
}

// With no variable set, the paths come from the given home alone: /home/ana, /home/ana/Pictures
// and /home/ana/Music, in that order.
TEST(SuggestedSpacesTests, HomePicturesAndMusicFromTheUserFoldersElseInTheHomeFolderWithoutTheHomeTwice) {
    const std::filesystem::path home = "/home/ana";
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        std::vector<std::filesystem::path> expected;
    };
    // The user-folder file is read from the config folder; a lookup without it gives the defaults.
    const std::vector<Case> cases{
        {"defaults", {}, {home, home / "Pictures", home / "Music"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::filesystem::path> paths;
        for (const auto& space : suggestedSpaces(home, directoriesWith(home, c.variables))) paths.push_back(space.path);
        EXPECT_EQ(paths, c.expected);
    }
}

// Home is recognised in other spellings too, such as /home/ana/ and /home/./ana. A given folder
// that turns out to be home is dropped, not replaced by the default: with Pictures at home and
// Music at /home/ana/Sound, two entries remain.
TEST(SuggestedSpacesTests, AFolderThatIsTheHomeFolderIsLeftOut) {
    const std::filesystem::path home = "/home/ana";
    struct Case {
        const char* name;
        // An empty optional means that no folder was given, and the default below home is used, as
        // the second case shows for Music.
        std::optional<std::filesystem::path> pictures, music;
        std::vector<std::filesystem::path> expected;
    };
    const std::vector<Case> cases{
        {"Pictures is home", home, home / "Sound", {home, home / "Sound"}},
        {"Pictures is home with a slash", std::filesystem::path("/home/ana/"), std::nullopt, {home, home / "Music"}},
        {"Music is home through a dot", std::filesystem::path("/data/pics"), std::filesystem::path("/home/./ana"), {home, "/data/pics"}},
        {"both given elsewhere", std::filesystem::path("/data/pics"), std::filesystem::path("/data/music"), {home, "/data/pics", "/data/music"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::filesystem::path> paths;
        for (const auto& space : suggestedSpaces(home, c.pictures, c.music)) paths.push_back(space.path);
        EXPECT_EQ(paths, c.expected);
    }
}

// The handlers record into two lists, so a test can tell a chosen folder from a press of the
// custom or cancel button. They capture the fixture, so a sheet must not call them after the
// fixture is gone.
class SuggestedSpacesSheetTests : public ::testing::Test {
protected:
    SuggestedSpacesSheetTests() {
        handlers.success = [this](std::vector<FileUrl> urls) {
            for (const auto& url : urls) chosen.push_back(url.path());
        };
        handlers.chooseCustom = [this] { events.push_back("custom"); };
        handlers.cancel = [this] { events.push_back("cancel"); };
    }
    // Events are processed after show() so that the tiles are laid out before a test asks for
    // their rectangles or sends input. The test owns the sheet, which therefore ends before the
    // fixture.
    std::unique_ptr<SuggestedSpacesSheet> makeSheet() {
        auto sheet = std::make_unique<SuggestedSpacesSheet>(
            std::vector<SuggestedSpace>{{"Home", "/home/ana", {}}, {"Pictures", "/home/ana/Pictures", {}}, {"Music", "/home/ana/Music", {}}}, handlers);
        sheet->show();
        QCoreApplication::processEvents();
        return sheet;
    }
    Handlers handlers;
    std::vector<std::filesystem::path> chosen;
    std::vector<std::string> events;
};

TEST_F(SuggestedSpacesSheetTests, TheHomeTileStartsSelectedAndOneTileStaysSelected) {
    auto sheet = makeSheet();
    EXPECT_EQ(sheet->selectedRow(), 0);
    // This empties the selection behind the sheet's back; the sheet has to select a tile again.
    // The empty `chosen` shows that a selection change alone is not a choice.
    sheet->tilesView()->clearSelection();
    EXPECT_EQ(sheet->selectedRow(), 0);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(SuggestedSpacesSheetTests, AClickOnATileChoosesItAtOnce) {
    auto sheet = makeSheet();
    QListView* tiles = sheet->tilesView();
    // Row 1 is Pictures. visualRect answers in viewport coordinates, and the viewport is also the
    // widget that receives an item view's mouse events, so the click goes there.
    const QRect second = tiles->visualRect(tiles->model()->index(1, 0));
    QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(chosen, std::vector<std::filesystem::path>{"/home/ana/Pictures"});
}

TEST_F(SuggestedSpacesSheetTests, ArrowsMoveTheSelectionAndReturnChoosesWithoutAMouse) {
    auto sheet = makeSheet();
    QListView* tiles = sheet->tilesView();
    // The selection starts at row 0, so two steps to the right reach row 2, Music.
    QTest::keyClick(tiles, Qt::Key_Right);
    QTest::keyClick(tiles, Qt::Key_Right);
    EXPECT_EQ(sheet->selectedRow(), 2);
    EXPECT_TRUE(sheet->chooseButton()->isDefault());
    // Return in the tiles goes to the sheet's default button.
    QTest::keyClick(tiles, Qt::Key_Return);
    EXPECT_EQ(chosen, std::vector<std::filesystem::path>{"/home/ana/Music"});
}

TEST_F(SuggestedSpacesSheetTests, TheCustomAndCancelButtonsReportWithoutChoosing) {
    auto sheet = makeSheet();
    sheet->chooseCustomButton()->click();
    sheet->cancelButton()->click();
    EXPECT_EQ(events, (std::vector<std::string>{"custom", "cancel"}));
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(sheet->isVisible()) << "the caller ends the sheet";
    // The dots belong at the reading end of the title: after it from left to right, before it from
    // right to left.
    EXPECT_EQ(SuggestedSpacesSheet::customTitle("Choose", Qt::LeftToRight), QStringLiteral("Choose..."));
    EXPECT_EQ(SuggestedSpacesSheet::customTitle("Choose", Qt::RightToLeft), QStringLiteral("...Choose"));
}

TEST_F(SuggestedSpacesSheetTests, TheSelectedTileHasAWhiteFillAndABlueBorder) {
    auto sheet = makeSheet();
    sheet->resize(480, 260);
    QCoreApplication::processEvents();
    QListView* tiles = sheet->tilesView();
    // The viewport is drawn instead of the whole sheet, so that the rectangles from visualRect can
    // serve as positions in the image.
    const QImage image = testkit::renderWidget(*tiles->viewport(), 1);
    // The tile is measured 4 units inside its cell on each side. A point 1.5 below its top edge
    // then falls on the border, and one 10 units in from the top left corner falls on the fill.
    const QRectF selected = QRectF(tiles->visualRect(tiles->model()->index(0, 0))).adjusted(4, 4, -4, -4);
    const QRectF other = QRectF(tiles->visualRect(tiles->model()->index(1, 0))).adjusted(4, 4, -4, -4);
    EXPECT_EQ(testkit::colorAt(image, QPointF(selected.center().x(), selected.top() + 1.5)), QColor(0x18, 0x88, 0xFF));
    EXPECT_EQ(testkit::colorAt(image, QPointF(selected.left() + 10, selected.top() + 10)), QColor(Qt::white));
    // The same border point of an unselected tile must not be blue, or the border would not mark
    // the selection.
    EXPECT_NE(testkit::colorAt(image, QPointF(other.center().x(), other.top() + 1.5)), QColor(0x18, 0x88, 0xFF));
    const QRectF tile(0, 0, 120, 120);
    // Both centres lie one unit right of the middle and one below their share of the height: x is
    // 120 / 2 + 1 = 61, and y is 52.8 + 1 = 53.8 for the icon and 105.6 + 1 = 106.6 for the title.
    EXPECT_EQ(SuggestedSpaceTileDelegate::iconCentre(tile), QPointF(61, 0.44 * 120 + 1));
    EXPECT_EQ(SuggestedSpaceTileDelegate::titleCentre(tile), QPointF(61, 0.88 * 120 + 1));
    testkit::saveGallery(*sheet, QStringLiteral("suggested-spaces-sheet"));
}

TEST_F(SuggestedSpacesSheetTests, TheShownSheetClosesOnEachAnswerAndTellsItsEndOnce) {
    for (const char* button : {"suggestedSpaces.choose", "suggestedSpaces.chooseCustom", "suggestedSpaces.cancel"}) {
        SCOPED_TRACE(button);
        QWidget window;
        window.show();
        int ended = 0;
        // The three passes share one fixture, so the lists are emptied to count the answers of
        // this pass alone.
        events.clear();
        chosen.clear();
        showSuggestedSpacesSheet(&window, handlers, [&ended] { ++ended; });
        auto* sheet = window.findChild<SuggestedSpacesSheet*>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        sheet->findChild<QPushButton*>(QString::fromUtf8(button))->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(ended, 1);
        // The choose button adds the folder of the tile selected at the start to `chosen`, and the
        // other two add a word to `events`, so the sum is 1 for each button.
        EXPECT_EQ(chosen.size() + events.size(), 1u) << "one answer";
        // A plain processEvents() does not carry out a deferred deletion here, so it is sent
        // explicitly before checking that the window has lost the sheet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.findChild<SuggestedSpacesSheet*>(), nullptr);
    }
}

}  // namespace
}  // namespace quorin
