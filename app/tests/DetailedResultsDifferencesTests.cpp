/*
 * Checks how differences between duplicates are described, shown and chosen. A group supplies a
 * set of differences, the record table gives each displayable one a title, icons and a priority,
 * and the compact strip turns them into an ordered row of icons. A widget and a list delegate put
 * that strip on screen, and a click or key press travels back through it into the group as the
 * stored difference. The larger info view shows the same records as sections and also reads them
 * out as text. The last test mainly saves pictures of these views.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <memory>

#include "SpecificTools/UI/Images/NamedImages.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "app/Sources/Application/Providers/QuorinModule.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/CompactDifferencesControl.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/CompactDifferencesDelegate.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/DifferenceMetaInfo.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/EquivalenceDifferencesInfoView.h"

namespace quorin::app {
namespace {

using D = EquivalenceDifference;
using Differences = std::vector<EquivalenceDifference>;

// A group as the strip sees it; counts the writes of its stored difference.
class StandInGroup final : public DifferencesGroup {
public:
    // The initial choice is put straight into the member, so it does not count as a write.
    explicit StandInGroup(EquivalenceDifferenceSet differences, std::optional<EquivalenceDifference> stored = std::nullopt)
        : differences_(differences), stored_(EquivalenceDifferenceBox::make(stored)) {}
    EquivalenceDifferencesInfo differencesInfo() const override { return EquivalenceDifferencesInfo(differences_); }
    std::optional<EquivalenceDifferenceBox> selectedDifference() const override { return stored_; }
    // Counts each call, even one that stores the same value again, so tests can tell a repeated
    // selection from a group that was left alone.
    void setSelectedDifference(const std::optional<EquivalenceDifferenceBox>& difference) override {
        ++writes;
        stored_ = difference;
    }
    // Unwraps the box so that tests can compare with a plain difference or with nullopt.
    std::optional<EquivalenceDifference> stored() const { return stored_ ? std::optional(stored_->boxed()) : std::nullopt; }
    int writes = 0;

private:
    EquivalenceDifferenceSet differences_;
    std::optional<EquivalenceDifferenceBox> stored_;
};

// Reads the expected wording from the "Differences" string table, so the tests follow the shipped
// texts instead of repeating them.
QString differencesText(const char* key) { return QString::fromStdString(QuorinModule::instance().localizedString(key, "Differences")); }

// Filters the full list down to the differences that have a record, which makes the largest strip
// possible: fourteen icons.
EquivalenceDifferenceSet allDisplayable() {
    EquivalenceDifferenceSet set;
    for (const auto d : D::all()) {
        if (isDisplayableDifference(d)) set.insert(d);
    }
    return set;
}

TEST(DetailedResultsDifferencesTests, EveryDifferenceHasItsRecordOrNoneAndItsDisplayTitle) {
    struct Row {
        D difference;
        const char* titleKey;  // null: no record
        const char* imageName;
    };
    // Fourteen differences have a record and thirteen have none. Loved and favorite name the same
    // image but have separate title keys.
    const Row rows[] = {
        {D::album, "title_album", "Album"},
        {D::appVersion, "title_app_version", "AppVersion"},
        {D::artist, "title_artist", "Artist"},
        {D::audioBitrate, "title_audio_bitrate", "AudioBitrate"},
        {D::dateOfModification, "title_date_of_modification", "DateOfModification"},
        {D::extension, "title_path_extension", "Extension"},
        {D::favorite, "Favorite", "Favorite"},
        {D::imageSize, "title_image_dimensions", "ImageSize"},
        {D::loved, "title_loved", "Favorite"},
        {D::path, "title_path", "Path"},
        {D::playCount, "title_play_count", "PlayCount"},
        {D::playDate, "title_play_date", "PlayDate"},
        {D::rating, "title_play_rating", "Rating"},
        {D::size, "title_play_size", "Size"},
        {D::camera, nullptr, nullptr},
        {D::cloud, nullptr, nullptr},
        {D::dateOfAccess, nullptr, nullptr},
        {D::dateOfCreation, nullptr, nullptr},
        {D::duration, nullptr, nullptr},
        {D::geoLocation, nullptr, nullptr},
        {D::hardLinkedGroup, nullptr, nullptr},
        {D::imageISO, nullptr, nullptr},
        {D::name, nullptr, nullptr},
        {D::photosUUID, nullptr, nullptr},
        {D::title, nullptr, nullptr},
        {D::utiType, nullptr, nullptr},
        {D::software, nullptr, nullptr},
    };
    // Ties the table to the enumeration: a difference added there without a row here makes the
    // sizes differ and stops the test.
    ASSERT_EQ(std::size(rows), std::size_t(D::kCount));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.difference.identifier());
        const auto* info = differenceMetaInfo(row.difference);
        if (!row.titleKey) {
            EXPECT_EQ(info, nullptr);
            EXPECT_FALSE(isDisplayableDifference(row.difference));
            // Without a record the title falls back to the identifier, which is why D::name reads
            // "Name" further down.
            EXPECT_EQ(differenceDisplayTitle(row.difference), QString::fromStdString(row.difference.identifier()));
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(isDisplayableDifference(row.difference));
        EXPECT_EQ(info->title, differencesText(row.titleKey));
        EXPECT_EQ(differenceDisplayTitle(row.difference), info->title);
        EXPECT_EQ(info->imageName, row.imageName);
        // Resource names are put together from a prefix, the image name and a suffix: "Album"
        // gives SmallDifferenceIconAlbum and SmallDifferenceIconAlbumSelected.
        EXPECT_EQ(info->imageResource, std::string("SmallDifferenceIcon") + row.imageName);
        EXPECT_EQ(info->selectedImageResource, std::string("SmallDifferenceIcon") + row.imageName + "Selected");
        EXPECT_FALSE(info->image.isNull());
        EXPECT_FALSE(info->selectedImage.isNull());
        // Path is the only difference with a raised priority, and that places it first in the
        // strip ahead of any title.
        EXPECT_EQ(info->priority, row.difference == D::path ? 1 : 0);
        // Compares addresses, not contents: a second lookup must return the very same record, so
        // callers can keep the pointer between lookups.
        EXPECT_EQ(differenceMetaInfo(row.difference), info) << "the table is built once";
    }
    EXPECT_EQ(differenceMetaInfo(D::name), nullptr);
    EXPECT_EQ(differenceDisplayTitle(D::name), QStringLiteral("Name"));
    // Loved tracks and favourite items share the icon, not the words.
    EXPECT_NE(differenceMetaInfo(D::loved)->title, differenceMetaInfo(D::favorite)->title);
    EXPECT_NE(differenceMetaInfo(D::loved)->tooltip, differenceMetaInfo(D::favorite)->tooltip);
    EXPECT_EQ(differencesText("title_path"), QStringLiteral("Location")) << "the string table ships with the application";
}

TEST(DetailedResultsDifferencesTests, MissingIconsFallBackToTheMissingImagesAndMissingTextsToTheirKeys) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString manifest = dir.filePath(QStringLiteral("manifest.json"));
    QFile file(manifest);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The manifest has a plain icon for album but no selected one, and nothing for size. The two
    // images named Missing are the fallbacks.
    file.write(R"({"images": [
        {"name": "SmallDifferenceIconAlbum", "kind": "glyph", "size": [16, 16], "color": "#7a7a7a", "text": "Al"},
        {"name": "SmallDifferenceIconMissing", "kind": "glyph", "size": [16, 16], "color": "#7a7a7a", "text": "?"},
        {"name": "SmallDifferenceIconMissingSelected", "kind": "glyph", "size": [16, 16], "color": "#2f80ed", "text": "?"}]})");
    file.close();
    const NamedImages images({}, manifest);
    // Acts as a string table without any texts by answering with the key itself. The length is
    // passed on because a string_view need not end in a null character.
    const DifferenceTextLookup keysOnly = [](std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); };

    struct Row {
        D difference;
        const char* image;
        const char* selectedImage;
    };
    // The plain and the selected image fall back independently: album keeps its own plain icon and
    // borrows only the selected one, while size borrows both.
    for (const Row& row : {Row{D::album, "SmallDifferenceIconAlbum", "SmallDifferenceIconMissingSelected"},
                           Row{D::size, "SmallDifferenceIconMissing", "SmallDifferenceIconMissingSelected"}}) {
        SCOPED_TRACE(row.difference.identifier());
        const auto info = makeDifferenceMetaInfo(row.difference, keysOnly, images);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->imageResource, row.image);
        EXPECT_EQ(info->selectedImageResource, row.selectedImage);
        EXPECT_FALSE(info->image.isNull()) << "never an empty icon";
        EXPECT_FALSE(info->selectedImage.isNull());
    }
    const auto size = makeDifferenceMetaInfo(D::size, keysOnly, images);
    EXPECT_EQ(size->title, QStringLiteral("title_play_size"));
    EXPECT_EQ(size->tooltip, QStringLiteral("tooltip_play_size"));
    // The fallbacks apply only to differences that have a record. Camera has none, so no record is
    // made up for it.
    EXPECT_FALSE(makeDifferenceMetaInfo(D::camera, keysOnly, images));
}

TEST(DetailedResultsDifferencesTests, TheStripOrdersByPriorityThenTitleAndShowsThePathWithoutDifferences) {
    struct Row {
        const char* what;
        std::shared_ptr<StandInGroup> group;
        Differences expected;
    };
    // A strip is never left empty: a set with nothing displayable, or no group at all, still shows
    // the path icon. In the first row path leads by priority, and album and size follow by title.
    const Row rows[] = {
        {"priority, then titles", std::make_shared<StandInGroup>(EquivalenceDifferenceSet{D::size, D::album, D::path}),
         {D::path, D::album, D::size}},
        {"no records", std::make_shared<StandInGroup>(EquivalenceDifferenceSet{D::name, D::dateOfCreation}), {D::path}},
        {"internal only", std::make_shared<StandInGroup>(EquivalenceDifferenceSet{D::utiType}), {D::path}},
        {"no group", nullptr, {D::path}},
        {"titles, not identifiers", std::make_shared<StandInGroup>(EquivalenceDifferenceSet{D::imageSize, D::dateOfModification, D::rating}),
         // "Dimensions", "Modified", "Rating"
         {D::imageSize, D::dateOfModification, D::rating}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CompactDifferencesStrip strip;
        strip.setEquivalence(row.group);
        EXPECT_EQ(strip.differences(), row.expected);
    }
    // Code points, not UTF-16 units: U+FF21 comes before U+1F600, whose first unit is 0xD83D.
    EXPECT_TRUE(titlePrecedes(QString::fromUtf8("\uFF21"), QString::fromUtf8("\U0001F600")));
    // The reverse order is tried as well, so a comparison that answers true to everything would
    // fail.
    EXPECT_FALSE(titlePrecedes(QString::fromUtf8("\U0001F600"), QString::fromUtf8("\uFF21")));
    EXPECT_TRUE(titlePrecedes(QStringLiteral("Album"), QStringLiteral("Size")));

    CompactDifferencesStrip all;
    all.setEquivalence(std::make_shared<StandInGroup>(allDisplayable()));
    ASSERT_EQ(all.differences().size(), 14u);
    EXPECT_EQ(all.differences().front(), D::path);
    // Starts at 2 because entry 0 is path, which leads by priority and not by title; the first
    // pair to compare is therefore entries 1 and 2.
    for (std::size_t i = 2; i < all.differences().size(); ++i)
        EXPECT_LE(differenceDisplayTitle(all.differences()[i - 1]), differenceDisplayTitle(all.differences()[i]));
}

TEST(DetailedResultsDifferencesTests, TheIconsTouchAndShareTheWidthWithin26To34Points) {
    CompactDifferencesStrip one;
    // A null group shows just the path icon, which gives a strip of exactly one.
    one.setEquivalence(nullptr);
    CompactDifferencesStrip fourteen;
    fourteen.setEquivalence(std::make_shared<StandInGroup>(allDisplayable()));
    struct Row {
        const CompactDifferencesStrip* strip;
        int stripWidth;
        int iconWidth;
    };
    // The icon width is the strip width divided by the number of icons, rounded down and then held
    // between 26 and 34. Fourteen icons in 433 points get 433 / 14 = 30 with 13 left over, in 280
    // points they would get 20 and are raised to 26, and in 560 points they would get 40 and are
    // lowered to 34.
    const Row rows[] = {{&one, 10, 26},       {&one, 30, 30},        {&one, 200, 34},       {&fourteen, 14 * 20, 26},
                        {&fourteen, 14 * 30 + 13, 30}, {&fourteen, 14 * 40, 34}};
    for (const auto& row : rows) {
        const auto n = row.strip->differences().size();
        SCOPED_TRACE(::testing::Message() << "n " << n << " width " << row.stripWidth);
        // The rectangle starts at (5, 2) rather than at the origin, so icons placed without regard
        // to its position would be caught.
        const auto rects = row.strip->iconRects(QRect(5, 2, row.stripWidth, 20));
        ASSERT_EQ(rects.size(), n);
        EXPECT_EQ(rects.front().left(), 5);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(rects[i].width(), row.iconWidth);
            EXPECT_EQ(rects[i].top(), 2);
            // QRect::right() is the last column inside the rectangle, so the neighbour starts one
            // further on.
            if (i > 0) EXPECT_EQ(rects[i].left(), rects[i - 1].right() + 1) << "touching";
        }
        // Hit testing has to follow the icon rectangles even where they run past the strip. With
        // fourteen icons in 280 points the last one starts at 5 + 13 * 26 = 343, beyond the right
        // edge at 284, and must still be found.
        EXPECT_EQ(row.strip->iconAt(QRect(5, 2, row.stripWidth, 20), rects.back().center()), int(n) - 1);
    }
}

TEST(DetailedResultsDifferencesTests, TheStripSelectsWritesTheGroupOnceAndResetsOnlyWhenAllowed) {
    const EquivalenceDifferenceSet differences{D::size, D::album, D::path};  // shown: path, album, size
    for (const bool initial : {true, false}) {
        SCOPED_TRACE(initial ? "initial selection shown" : "initial selection hidden");
        CompactDifferencesStrip strip;
        // Set before the group is given. The stored size is third in the shown order, so it
        // appears as index 2 when initial selections are shown and as no index when they are
        // hidden.
        strip.setShouldShowInitialSelection(initial);
        auto group = std::make_shared<StandInGroup>(differences, D::size);
        strip.setEquivalence(group);
        EXPECT_EQ(strip.selectedIndex(), initial ? std::optional(2) : std::nullopt);
        EXPECT_EQ(strip.selectedDifference(), std::nullopt) << "only a click chooses";
        EXPECT_EQ(strip.showsSelectedImage(2), initial);
        EXPECT_EQ(group->writes, 0);
    }

    CompactDifferencesStrip strip;
    auto group = std::make_shared<StandInGroup>(differences);
    strip.setEquivalence(group);
    // Index 1 is album in the shown order. One click must store it in the group and make it the
    // strip's own choice at the same time.
    strip.click(1);
    EXPECT_EQ(group->writes, 1);
    EXPECT_EQ(group->stored(), D::album);
    EXPECT_EQ(strip.selectedDifference(), D::album);
    EXPECT_EQ(strip.selectedIndex(), 1);
    strip.click(1);
    EXPECT_EQ(group->writes, 2) << "without reset a second click selects again";
    EXPECT_EQ(strip.selectedIndex(), 1);

    // From here on a click on the selected icon clears the strip's choice. The group keeps album,
    // so strip and group may differ until the next selection.
    strip.setCanResetSelection(true);
    strip.click(1);
    EXPECT_EQ(strip.selectedDifference(), std::nullopt);
    EXPECT_EQ(strip.selectedIndex(), std::nullopt);
    EXPECT_EQ(group->writes, 2) << "a reset leaves the group alone";
    EXPECT_EQ(group->stored(), D::album);
    // After a reset the next click selects and writes as usual.
    strip.click(0);
    EXPECT_EQ(group->stored(), D::path);

    // Hover shows the selected image on an unselected icon only while the pointer stays.
    EXPECT_FALSE(strip.showsSelectedImage(2));
    // The result tells whether the hovered index changed: the first call with 2 returns true, and
    // repeating it returns false.
    EXPECT_TRUE(strip.setHoveredIndex(2));
    EXPECT_TRUE(strip.showsSelectedImage(2));
    EXPECT_FALSE(strip.setHoveredIndex(2));
    strip.setHoveredIndex(std::nullopt);
    EXPECT_FALSE(strip.showsSelectedImage(2));

    strip.setEquivalence(std::make_shared<StandInGroup>(differences));
    EXPECT_EQ(strip.selectedDifference(), std::nullopt) << "a new group clears the choice";
}

TEST(DetailedResultsDifferencesTests, TheWidgetNamesItsIconsAndSelectsFromTheKeyboard) {
    CompactDifferencesControl control;
    auto group = std::make_shared<StandInGroup>(EquivalenceDifferenceSet{D::size, D::album, D::path});
    control.setEquivalence(group);
    // 90 points for three icons gives 30 each, within the permitted widths, so the buttons must
    // sit at x = 0, 30 and 60.
    control.resize(3 * 30, 20);
    control.show();
    int picks = 0;
    // Counts how often the control announces a choice, so that key presses which merely move the
    // focus can be shown to announce nothing.
    QObject::connect(&control, &CompactDifferencesControl::changeSelectedDifference, [&] { ++picks; });
    const Differences shown{D::path, D::album, D::size};
    ASSERT_EQ(control.iconButtons().size(), 3u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(control.iconButtons()[i]->toolTip(), differenceDisplayTitle(shown[i]));
        EXPECT_EQ(control.iconButtons()[i]->accessibleName(), differenceDisplayTitle(shown[i]));
        EXPECT_EQ(control.iconButtons()[i]->geometry(), QRect(int(i) * 30, 0, 30, 20));
    }
    EXPECT_EQ(control.focusPolicy(), Qt::StrongFocus);

    // Arrow keys move the focus without selecting. After the last icon is reached, Left goes back
    // to index 1, album, and Space picks it, which makes the first write and the first
    // announcement.
    QTest::keyClick(&control, Qt::Key_Right);
    QTest::keyClick(&control, Qt::Key_Right);
    QTest::keyClick(&control, Qt::Key_Right);
    EXPECT_EQ(control.focusedIcon(), 2) << "stops at the last icon";
    QTest::keyClick(&control, Qt::Key_Left);
    QTest::keyClick(&control, Qt::Key_Space);
    EXPECT_EQ(control.selectedDifference(), D::album);
    EXPECT_EQ(group->stored(), D::album);
    EXPECT_EQ(group->writes, 1);
    EXPECT_EQ(picks, 1);

    // A mouse click takes the keyboard focus along, so it moves from 1 to 2 together with the
    // choice.
    QTest::mouseClick(control.iconButtons()[2], Qt::LeftButton);
    EXPECT_EQ(group->stored(), D::size);
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(control.focusedIcon(), 2);
}

TEST(DetailedResultsDifferencesTests, TheListPainterHoversAndSelectsWithoutAWidgetPerRow) {
    QStandardItemModel model;
    std::vector<std::shared_ptr<StandInGroup>> groups{std::make_shared<StandInGroup>(EquivalenceDifferenceSet{D::size, D::path}),
                                                      std::make_shared<StandInGroup>(EquivalenceDifferenceSet{D::album}, D::album)};
    for (const auto& group : groups) {
        auto* item = new QStandardItem;
        // The pointer is converted to the base class before it goes into the QVariant. A variant
        // is read back by its exact type, so a shared_ptr to StandInGroup would not be found when
        // a shared_ptr to DifferencesGroup is asked for.
        item->setData(QVariant::fromValue(std::shared_ptr<DifferencesGroup>(group)), kDifferencesGroupRole);
        model.appendRow(item);
    }
    QListView view;
    view.setModel(&model);
    auto* delegate = new CompactDifferencesDelegate(view);
    view.setItemDelegate(delegate);
    view.resize(200, 100);
    view.show();
    // Without mouse tracking Qt delivers move events only while a button is held, and hovering
    // over a row would go unseen.
    ASSERT_TRUE(view.hasMouseTracking());
    std::vector<QModelIndex> announced;
    QObject::connect(delegate, &CompactDifferencesDelegate::selectedDifferenceChanged,
                     [&](const QModelIndex& index) { announced.push_back(index); });

    const QModelIndex first = model.index(0, 0), second = model.index(1, 0);
    EXPECT_EQ(delegate->stripAt(second)->selectedIndex(), 0) << "the stored choice is drawn at first";
    // The icon positions are computed from the row's rectangle in the viewport, so their centres
    // can be used directly as event positions.
    const auto icons = delegate->iconRects(first, view.visualRect(first));
    ASSERT_EQ(icons.size(), 2u);  // path, size

    // The events go to the viewport, because that is the widget that receives mouse input in an
    // item view. The centre of icon 1 lies on size, the second icon of the first row.
    QMouseEvent move(QEvent::MouseMove, icons[1].center(), view.viewport()->mapToGlobal(icons[1].center()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_EQ(delegate->stripAt(first)->hoveredIndex(), 1);
    // Leaving the viewport must clear the hover; otherwise the last icon would stay highlighted
    // after the pointer has gone.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.viewport(), &leave);
    EXPECT_EQ(delegate->stripAt(first)->hoveredIndex(), std::nullopt);

    // The click must reach only the group of the row that was hit, be written once and be
    // announced once with that row's index.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, icons[1].center());
    EXPECT_EQ(groups[0]->stored(), D::size);
    EXPECT_EQ(groups[0]->writes, 1);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced.front(), first);
    EXPECT_EQ(groups[1]->writes, 0);
    // An index widget would mean that the row had been given a real control; the delegate has to
    // handle hovering and clicking without one.
    EXPECT_EQ(view.indexWidget(first), nullptr);
    EXPECT_TRUE(view.viewport()->findChildren<QWidget*>().isEmpty()) << "painted, no widget per row";
}

TEST(DetailedResultsDifferencesTests, TheInfoViewReadsOutItsDifferencesAndReusesItsSections) {
    EquivalenceDifferencesInfoView view;
    const auto text = [](const char* key) { return QString::fromStdString(QuorinModule::localized(key)); };
    EXPECT_EQ(view.titleView()->text(), text("Differences:"));
    EXPECT_EQ(view.accessibilityValue(), text("No differences"));
    struct Row {
        // The sections and the spoken text are listed separately because they can differ for the
        // same set.
        EquivalenceDifferenceSet differences;
        Differences sections;
        QString joined;
    };
    // Sections follow the titles alone, so path, shown as "Location", comes between album and size
    // instead of leading as it does in the strip. Differences without a record get no section but
    // are still read out, as "Camera, Name" shows.
    const Row rows[] = {
        {{}, {}, {}},
        {{D::size}, {D::size}, differenceDisplayTitle(D::size)},
        {{D::size, D::album, D::path}, {D::album, D::path, D::size}, QStringLiteral("Album, Location, Size")},
        {{D::name, D::camera}, {}, QStringLiteral("Camera, Name")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.joined.toStdString());
        view.setInfo(EquivalenceDifferencesInfo(row.differences));
        Differences shown;
        for (const auto& section : view.sections()) shown.push_back(section->difference());
        EXPECT_EQ(shown, row.sections);
        // An empty set uses its own sentence. In the other rows the joined titles are inserted
        // into the localized format in place of %@.
        const QString expected = row.joined.isEmpty() ? text("No differences")
                                                      : QString::fromStdString(QuorinModule::instance().localizedFormat(
                                                            "Differences: %@", {row.joined.toStdString()}));
        EXPECT_EQ(view.accessibilityValue(), expected);
        EXPECT_EQ(view.accessibleDescription(), expected);
    }
    EXPECT_TRUE(view.accessibilityValue().startsWith(QStringLiteral("Differences: ")));

    view.setInfo(EquivalenceDifferencesInfo(EquivalenceDifferenceSet{D::size, D::album, D::path}));
    ASSERT_EQ(view.sections().size(), 3u);
    // Both addresses are remembered so that the check after the next setInfo can recognise the
    // same objects.
    const auto* firstSection = view.sections()[0].get();
    const QWidget* firstIcon = firstSection->imageView();
    // Short titles: 32-point icons 36 points apart, each title 3 points under its icon and centred.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& section = *view.sections()[i];
        EXPECT_EQ(section.imageView()->size(), QSize(32, 32));
        // QRect::bottom() is the last line inside the icon, so 1 leads just below it and 3 is the
        // gap.
        EXPECT_EQ(section.titleView()->geometry().top(), section.imageView()->geometry().bottom() + 1 + 3);
        // One point of deviation is allowed, since centres of rectangles with whole-number sides
        // cannot always coincide.
        EXPECT_LE(std::abs(section.titleView()->geometry().center().x() - section.imageView()->geometry().center().x()), 1);
        // Icon centres are 32 + 36 = 68 apart. Two neighbouring titles reach half of each width
        // towards each other and need 4 points between them, which leaves 64 for the two halves,
        // or 128 for both widths together. Only pairs within that limit keep the standard spacing.
        if (i > 0 && section.titleView()->sizeHint().width() + view.sections()[i - 1]->titleView()->sizeHint().width() <= 2 * 64)
            EXPECT_EQ(section.imageView()->x() - view.sections()[i - 1]->imageView()->geometry().right() - 1, 36);
    }
    // Going from three sections to one shows both sides of the reuse: the first section is
    // refilled with the new title and the other two are removed.
    view.setInfo(EquivalenceDifferencesInfo(EquivalenceDifferenceSet{D::rating}));
    ASSERT_EQ(view.sections().size(), 1u);
    EXPECT_EQ(view.sections()[0].get(), firstSection) << "the first section is kept";
    EXPECT_EQ(view.sections()[0]->imageView(), firstIcon);
    EXPECT_EQ(view.sections()[0]->titleView()->text(), differenceDisplayTitle(D::rating));
    // The search covers all descendants, so labels that were merely hidden would still be counted.
    EXPECT_EQ(view.sectionsContainerView()->findChildren<QLabel*>().size(), 1u) << "the surplus sections are gone";
    // Having no information at all is accepted and leaves no sections.
    view.setInfo(std::nullopt);
    EXPECT_TRUE(view.sections().empty());
}

TEST(DetailedResultsDifferencesTests, LongTitlesOfNeighbouringSectionsNeverOverlap) {
    EquivalenceDifferencesInfoView view;
    QFont large = view.font();
    large.setPixelSize(40);  // titles far wider than the icons' 68-point spacing
    view.setFont(large);
    view.setInfo(EquivalenceDifferencesInfo(EquivalenceDifferenceSet{D::dateOfModification, D::playDate, D::imageSize}));
    // Uses the size the view asks for itself, so the spacing is tested without the view being
    // squeezed.
    view.resize(view.sizeHint());
    ASSERT_EQ(view.sections().size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        const QRect left = view.sections()[i - 1]->titleView()->geometry(), right = view.sections()[i]->titleView()->geometry();
        // Titles no wider than the 68 points between icon centres might fit without moving
        // anything, and the test would then prove nothing.
        ASSERT_GT(left.width(), 68) << "the case needs long titles";
        // The subtraction of 1 turns the two edges into the number of free columns between them,
        // which must be at least 4.
        EXPECT_GE(right.left() - left.right() - 1, 4) << i;
        // Here 36 is a lower limit instead of the exact distance, because wide titles push the
        // icons further apart.
        EXPECT_GE(view.sections()[i]->imageView()->x() - view.sections()[i - 1]->imageView()->geometry().right() - 1, 36);
    }
    EXPECT_LE(view.sections().back()->titleView()->geometry().right(), view.sectionsContainerView()->width());
}

// The strip's looks: plain, hovered, selected, yellow, and selected on a selected row.
TEST(DetailedResultsDifferencesTests, Screenshots) {
    QWidget strips;
    strips.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&strips);
    // Builds one captioned row and returns its control, so that the caller can put it into a state
    // that needs an event, such as hovering.
    const auto addStrip = [&](const char* caption, std::optional<D> stored, bool yellow, bool emphasized) {
        auto* row = new QWidget(&strips);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 2, 4, 2);
        auto* label = new QLabel(QString::fromLatin1(caption), row);
        label->setFixedWidth(80);
        rowLayout->addWidget(label);
        auto* control = new CompactDifferencesControl(row);
        control->setEquivalence(std::make_shared<StandInGroup>(EquivalenceDifferenceSet{D::size, D::album, D::path, D::rating}, stored));
        control->setFixedSize(4 * 30, 22);
        control->setShowYellowBackground(yellow);
        control->setEmphasized(emphasized);
        // Gives the row a blue background and white text like a selected list row, so that the
        // emphasized icons are pictured against the background they are meant for.
        if (emphasized) {
            row->setAutoFillBackground(true);
            QPalette palette = row->palette();
            palette.setColor(QPalette::Window, QColor(0x2186F3));
            palette.setColor(QPalette::WindowText, Qt::white);
            row->setPalette(palette);
        }
        rowLayout->addWidget(control);
        rowLayout->addStretch();
        layout->addWidget(row);
        return control;
    };
    addStrip("plain", std::nullopt, false, false);
    auto* hovered = addStrip("hovered", std::nullopt, false, false);
    addStrip("selected", D::album, false, false);
    addStrip("yellow", D::album, true, false);
    addStrip("on selection", D::album, false, true);
    strips.resize(240, strips.sizeHint().height());
    strips.show();
    // Hovering is simulated by sending the enter event straight to the button, so the picture does
    // not depend on where the real pointer is. Index 2 is rating, after path and album.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(hovered->iconButtons()[2], &enter);
    // Ends the test before a picture without the hover look is saved.
    ASSERT_EQ(hovered->strip().hoveredIndex(), 2);
    testkit::saveGallery(strips, QStringLiteral("differences-strip"));

    // As the list paints it: the second row selected, its selected icon white; the first hovered.
    QStandardItemModel model;
    // The first row has no stored choice and the second has album, so the two looks can be
    // compared in one picture.
    for (const auto& stored : {std::optional<D>(), std::optional<D>(D::album)}) {
        auto* item = new QStandardItem;
        item->setData(QVariant::fromValue(std::shared_ptr<DifferencesGroup>(
                          std::make_shared<StandInGroup>(EquivalenceDifferenceSet{D::size, D::album, D::path, D::rating}, stored))),
                      kDifferencesGroupRole);
        model.appendRow(item);
    }
    QListView list;
    list.setModel(&model);
    auto* delegate = new CompactDifferencesDelegate(list);
    list.setItemDelegate(delegate);
    list.resize(4 * 30 + 4, 60);
    list.show();
    list.setCurrentIndex(model.index(1, 0));
    // Index 3 is size, the last of the four icons in the first row. That row is not the selected
    // one, so the hover look appears apart from the selection.
    const QPoint overFirst = delegate->iconRects(model.index(0, 0), list.visualRect(model.index(0, 0)))[3].center();
    QMouseEvent move(QEvent::MouseMove, overFirst, list.viewport()->mapToGlobal(overFirst), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    ASSERT_EQ(delegate->stripAt(model.index(0, 0))->hoveredIndex(), 3);
    testkit::saveGallery(list, QStringLiteral("differences-list-rows"));

    QWidget pane;
    pane.setAutoFillBackground(true);
    auto* paneLayout = new QVBoxLayout(&pane);
    auto* info = new EquivalenceDifferencesInfoView(&pane);
    // All five differences have a record, so each gets a section, and the picture shows titles of
    // different lengths side by side.
    info->setInfo(EquivalenceDifferencesInfo(EquivalenceDifferenceSet{D::size, D::album, D::path, D::dateOfModification, D::imageSize}));
    paneLayout->addWidget(info);
    pane.resize(pane.sizeHint());
    testkit::saveGallery(pane, QStringLiteral("differences-info"));
}

}  // namespace
}  // namespace quorin::app
