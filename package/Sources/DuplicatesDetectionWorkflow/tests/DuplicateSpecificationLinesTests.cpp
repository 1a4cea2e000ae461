/*
 * Checks how the stored factors of a copy become the lines that describe it. The tests climb
 * through three levels: formatters turn a number or date into text, buildSpecificationsItem turns
 * one factor into a line or into null, and the view model collects the lines of a copy, sorts them
 * by priority and ends with the badges. Lines of different kinds are flattened to plain text so
 * that whole lists can be compared. Factors have to be stored on the copy before the view model is
 * asked. Numbers follow the default locale, which is therefore set to American English first and
 * put back to the C locale afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QLocale>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Specifications/DuplicateSpecificationLines.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Specifications/SpecificationFormatters.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/tests/EntityViewModelTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/WalkedCopiesTestSupport.h"
#include "FileServices/Sources/Differences/SelectedDifference.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"

using namespace detectiontest;
using namespace entityviewmodeltest;

namespace {

using F = DuplicateFactor;
using D = EquivalenceDifference;

// What a line shows, as one text: "Title: value" for text lines, the kind's own form otherwise.
std::string shownLine(const SpecificationsItemPtr& line) {
    // Null is a regular result: it means that the factor has no line, as for a favorite that is
    // false.
    if (!line) return "(none)";
    // The kinds are tried in turn and the first match decides. A kind that is not listed ends as
    // "(unknown kind)", which makes the comparison fail visibly.
    if (const auto* text = dynamic_cast<const StringRepresentingSpecificationsItem*>(line.get())) {
        // The suffix lets one expected text check both the wording and the developer flag. The
        // other kinds do not show that flag.
        return line->title() + ": " + text->text().value_or("(no text)") + (line->isDeveloperModeOnly() ? " [dev]" : "");
    }
    if (const auto* level = dynamic_cast<const LevelRepresentingSpecificationsItem*>(line.get())) {
        // std::to_string writes six decimals, so a level of 0.6 reads "0.600000" in the expected
        // texts.
        return line->title() + ": level " + std::to_string(level->level());
    }
    if (const auto* url = dynamic_cast<const URLRepresentingSpecificationsItem*>(line.get())) {
        return line->title() + ": url " + url->url().native();
    }
    if (const auto* path = dynamic_cast<const PathComponentsRepresentingSpecificationsItem*>(line.get())) {
        // Only the location to reveal is compared; the path elements themselves are not part of
        // the text.
        return line->title() + ": elements revealing " + (path->URLToReveal() ? path->URLToReveal()->native() : "nothing");
    }
    if (const auto* badges = dynamic_cast<const LabelsRepresentingSpecificationsItem*>(line.get())) {
        // Without labels the text stays "badges:", so a test can tell an empty badge line from one
        // that is absent.
        std::string shown = "badges:";
        for (auto label : badges->labels()) shown += " " + specificationLabelName(label);
        return shown;
    }
    return "(unknown kind)";
}

// Keeps the order of the items, so comparing the result also checks the sorting.
std::vector<std::string> shownLines(const Specifications& specifications) {
    std::vector<std::string> shown;
    for (const auto& line : specifications.items()) shown.push_back(shownLine(line));
    return shown;
}

Date dateAt(std::int64_t secondsSinceEpoch) { return Date(std::chrono::seconds(secondsSinceEpoch)); }

// One group of two copies of a song, real files in a results store; a test gives the first copy the
// factors it needs.
class DuplicateSpecificationLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Stops the test here if the store gave no copy, before the view model is built on it.
        ASSERT_TRUE(copy);
        viewModel = std::make_shared<DuplicateViewModel>(copy, router, locator, factory, nullptr, nullptr);
    }
    // The default locale belongs to the whole process, so leaving it changed would alter the texts
    // of tests that run later.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Hands the copy a complete new set built from this list alone. Two factors of the same
    // difference do not add up: the later one replaces the earlier.
    void giveFactors(const std::vector<F>& factors) {
        DuplicateFactors stored;
        for (const auto& factor : factors) stored.insert_or_assign(factor.equivalenceDifference(), factor);
        setDifferences(*copy, DuplicateDifferences({}, {}, std::move(stored)));
    }
    // Builds a single line without going through the stored factors, so a test can try a factor
    // that the copy does not hold.
    SpecificationsItemPtr lineOf(const F& factor, bool isSelectedDifference) {
        return buildSpecificationsItem(factor, *copy, viewModel.get(), isSelectedDifference);
    }
    // The real location of the file behind the copy. It differs from the path texts that the tests
    // put into their factors, which shows which of the two a line uses.
    std::string pathOfCopy() const { return copy->node()->url()->native(); }

    // Has to stay ahead of the context and the copy below, because members are initialized in the
    // order of their declaration and both are taken from the store.
    WalkedCopiesStore store{{"song.mp3", "song copy.mp3"}, [](const std::filesystem::path& file) { std::ofstream(file) << "ID3"; },
                            NodeType::audio};
    std::shared_ptr<objectstore::ManagedObjectContext>& context = store.context;
    std::shared_ptr<QNDuplicate> copy = store.copies[1];
    DuplicatesDetectionRouter router;
    std::shared_ptr<LocatorWithMixedPreferences> locator = std::make_shared<LocatorWithMixedPreferences>();
    std::shared_ptr<FakeFactory> factory = std::make_shared<FakeFactory>();
    // Filled in SetUp. As the last member it is destroyed first, while the router, locator and
    // factory given to it still exist.
    DuplicateViewModelPtr viewModel;
};

}  // namespace

TEST(SpecificationFormattersTests, NumbersSizesAndDurationsAreWrittenAsShown) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const PlainNumberFormatter number;
    // Keeps up to eight decimals, so 52.520001234 becomes 52.52000123, while 7.0 is written
    // without any decimals.
    const PlainNumberFormatter coordinate(8);
    const FileByteCountFormatter fileSize(FileByteCountFormatter::Units::fileStyle);
    const FileByteCountFormatter bytes(FileByteCountFormatter::Units::bytesOnly);
    const PositionalDurationFormatter duration;
    // The formatter is held by reference, so the formatters must be declared before the table and
    // outlive it. An empty text means that the formatter refuses the value.
    struct Case {
        const ValueFormatter& formatter;
        SpecificationValue value;
        std::optional<std::string> text;
    };
    // Rounding comes before the value is split or signed: 59.6 seconds become 60 and read "1:00",
    // and -0.2 reads "0" without a minus. 3723.4 seconds are 3600 + 120 + 3, so "1:02:03". Values
    // of the wrong type, such as a double for bytes, and numbers without a sensible text, such as
    // infinity or a negative duration, give no text.
    const std::vector<Case> cases = {
        {number, std::int64_t{4032}, "4032"},
        {number, 128.4, "128"},
        {number, -0.2, "0"},
        {number, std::numeric_limits<double>::infinity(), std::nullopt},
        {number, std::string("4032"), std::nullopt},
        {coordinate, 52.520001234, "52.52000123"},
        {coordinate, -13.5, "-13.5"},
        {coordinate, 7.0, "7"},
        {fileSize, std::int64_t{1234}, "1 KB"},
        {fileSize, std::int64_t{4096}, "4 KB"},
        {bytes, std::int64_t{1234}, "1,234 bytes"},
        {bytes, std::int64_t{1}, "1 byte"},
        {bytes, std::int64_t{0}, "Zero bytes"},
        {bytes, 12.0, std::nullopt},
        {duration, 5.0, "0:05"},
        {duration, 185.0, "3:05"},
        {duration, 3723.4, "1:02:03"},
        {duration, 59.6, "1:00"},
        {duration, -1.0, std::nullopt},
        {duration, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.formatter.text(c.value), c.text) << ::testing::PrintToString(c.text);
    }
    // There is no fixture to put the locale back, so the test does it itself.
    QLocale::setDefault(QLocale::c());
}

TEST(SpecificationFormattersTests, DatesFollowTheLocalesPatternForTheTemplate) {
    // Both formatters name their locale, so this test neither needs nor changes the default one.
    const TemplateDateFormatter english(SpecificationFormatters::kDateTemplate, "en_US");
    const TemplateDateFormatter german(SpecificationFormatters::kDateTemplate, "de_DE");
    // Every field of the template is in the pattern, in the locale's order and separators.
    for (const auto* formatter : {&english, &german}) {
        // The search respects case, which keeps the month "MMM" apart from the minutes "mm".
        for (const char* field : {"yyyy", "MMM", "dd", "mm", "ss"}) {
            EXPECT_NE(formatter->pattern().find(field), std::string::npos) << formatter->pattern() << " " << field;
        }
    }
    EXPECT_NE(english.pattern(), german.pattern());
    // This moment is 14 November 2023, 22:13 UTC. In some time zones it is already the 15th, so
    // only the year and the month are checked below.
    const auto written = english.text(dateAt(1'700'000'000));
    ASSERT_TRUE(written);
    EXPECT_NE(written->find("2023"), std::string::npos) << *written;
    EXPECT_NE(written->find("Nov"), std::string::npos) << *written;
    // An integer is not taken for a number of seconds: the formatter accepts dates and gives no
    // text for it.
    EXPECT_EQ(english.text(std::int64_t{3}), std::nullopt);
}

TEST_F(DuplicateSpecificationLinesTest, EachFactorGivesItsLine) {
    const auto camera = CameraInfo(std::string("Canon"), std::string("EOS 5D"), std::nullopt);
    // Most factors read the same in both places. Size and play count differ, because the line for
    // the selected difference has its own wording.
    struct Case {
        F factor;
        std::string inList;
        std::string asSelected;
    };
    // The first number of a size is the space on disk, the second the exact length. The list shows
    // both, as in "1,234 bytes (4 KB on disk)", and the selected form only the disk size. For 500
    // and 500 both would read "500 bytes", so the text appears once. The path row expects the
    // file's real location, not the text in the factor.
    const std::vector<Case> cases = {
        {F::album("Abbey Road"), "Album: Abbey Road", "Album: Abbey Road"},
        {F::artist("The Band"), "Artist: The Band", "Artist: The Band"},
        {F::title("Something"), "Title: Something", "Title: Something"},
        {F::appVersion(std::nullopt, "2.1 (400)"), "App Version: 2.1 (400)", "App Version: 2.1 (400)"},
        {F::audioBitrate(320000), "Bit Rate: 320 kbps", "Bit Rate: 320 kbps"},
        {F::camera(camera), "Camera: " + camera.description(), "Camera: " + camera.description()},
        {F::cloud(F::CloudService::dropbox), "Cloud: Dropbox", "Cloud: Dropbox"},
        {F::duration(185.0), "Duration: 3:05", "Duration: 3:05"},
        {F::extension("mp3"), "Path Extension: mp3 [dev]", "Path Extension: mp3 [dev]"},
        {F::favorite(true), "Favorite: 💙", "Favorite: 💙"},
        {F::favorite(false), "(none)", "(none)"},
        {F::loved(true), "Loved: 💙", "Loved: 💙"},
        {F::loved(false), "(none)", "(none)"},
        {F::geoLocation(ImageLocation(52.520001234, 13.4, std::nullopt)), "Location: 52.52000123, 13.4",
         "Location: 52.52000123, 13.4"},
        {F::imageISO(400), "ISO: 400", "ISO: 400"},
        {F::imageSize(ImageSize(4032, 3024)), "Dimensions: 4032x3024", "Dimensions: 4032x3024"},
        {F::photosUUID("A1-B2"), "Photos UUID: A1-B2 [dev]", "Photos UUID: A1-B2 [dev]"},
        {F::playCount(3), "Times Played: 3", "Times Played: 3 time(s) played"},
        {F::rating(0.6f), "Rating: level 0.600000", "Rating: level 0.600000"},
        {F::size(4096, 1234), "Size: 1,234 bytes (4 KB on disk)", "Size: 4 KB"},
        {F::size(1000, 1000), "Size: 1,000 bytes (1 KB on disk)", "Size: 1 KB"},
        {F::size(500, 500), "Size: 500 bytes", "Size: 500 bytes"},
        {F::utiType("public.mp3"), "UTI type: public.mp3 [dev]", "UTI type: public.mp3 [dev]"},
        {F::name("song.mp3"), "(none)", "(none)"},
        {F::software("Editor"), "(none)", "(none)"},
        {F::hardLinkedGroup(std::nullopt, 4), "(none)", "(none)"},
        {F::path("/Volumes/Data/Music/song.mp3"), "Path: elements revealing " + pathOfCopy(),
         "Path: elements revealing " + pathOfCopy()},
    };
    for (const auto& c : cases) {
        const std::string difference = c.factor.equivalenceDifference().identifier();
        EXPECT_EQ(shownLine(lineOf(c.factor, false)), c.inList) << difference;
        EXPECT_EQ(shownLine(lineOf(c.factor, true)), c.asSelected) << difference;
        // Factors without a line have no priority to compare, so they are passed over here.
        if (auto line = lineOf(c.factor, false)) {
            EXPECT_EQ(line->priority(), specificationPriority(c.factor.equivalenceDifference())) << difference;
        }
    }
}

TEST_F(DuplicateSpecificationLinesTest, DatesAreWrittenWithTheDateFormatterAndSomeOnlyForDevelopers) {
    const Date when = dateAt(1'700'000'000);
    // The expected text comes from the formatter itself, since the written time depends on the
    // time zone of the machine. The assertion below keeps an empty date from matching an empty
    // line.
    const auto expected = SpecificationFormatters::ofThisThread().date->text(when);
    ASSERT_TRUE(expected && !expected->empty());
    struct Case {
        F factor;
        std::string shown;
    };
    // Access and creation dates carry the developer mark; the modification and play dates are for
    // everyone.
    const std::vector<Case> cases = {
        {F::dateOfAccess(when), "Last Opened: " + *expected + " [dev]"},
        {F::dateOfCreation(when), "Created: " + *expected + " [dev]"},
        {F::dateOfModification(when), "Last Modified: " + *expected},
        {F::playDate(when), "Last Played: " + *expected},
    };
    for (const auto& c : cases) EXPECT_EQ(shownLine(lineOf(c.factor, false)), c.shown);
}

TEST_F(DuplicateSpecificationLinesTest, PrioritiesRankFifteenDifferencesAndLeaveTheRestAtZero) {
    // A larger number puts the line nearer to the top, so the title (24) goes before the size (21)
    // and the path (10).
    EXPECT_EQ(specificationPriority(D::title), 24);
    EXPECT_EQ(specificationPriority(D::size), 21);
    EXPECT_EQ(specificationPriority(D::favorite), 18);
    EXPECT_EQ(specificationPriority(D::playCount), 14);
    EXPECT_EQ(specificationPriority(D::path), 10);
    int ranked = 0;
    for (const auto difference : EquivalenceDifference::all()) ranked += specificationPriority(difference) > 0 ? 1 : 0;
    EXPECT_EQ(ranked, 15);
    // Zero does not mean that there is no line: camera and image size still give one, below all
    // the ranked differences.
    for (const EquivalenceDifference difference : {D::camera, D::imageSize, D::utiType, D::software, D::name}) {
        EXPECT_EQ(specificationPriority(difference), 0) << difference.identifier();
    }
}

TEST_F(DuplicateSpecificationLinesTest, AMusicFileListsItsDifferencesByPriorityThenTheBadge) {
    // Six factors in no useful order. The loved factor is false and gives no line, so five lines
    // and the badges remain. Title, size and path follow their priorities of 24, 21 and 10, and
    // camera and dimensions, both at zero, come after them.
    giveFactors({F::path("/Volumes/Data/Music/song.mp3"), F::size(4096, 1234), F::title("Something"), F::loved(false),
                 F::imageSize(ImageSize(10, 20)), F::camera(CameraInfo(std::string("Canon"), std::nullopt, std::nullopt))});
    const auto lines = viewModel->buildSpecifications();
    const std::vector<std::string> expected = {
        "Title: Something",
        "Size: 1,234 bytes (4 KB on disk)",
        "Path: elements revealing " + pathOfCopy(),
        shownLine(lineOf(F::camera(CameraInfo(std::string("Canon"), std::nullopt, std::nullopt)), false)),
        "Dimensions: 10x20",
        "badges:",
    };
    EXPECT_EQ(shownLines(lines), expected);
    // The same lines again, by key, as the window reads them.
    const auto byKey = viewModel->value<SpecificationsPtr>("specifications");
    // The lookup can fail, and it can also give an empty pointer, so both are ruled out before the
    // double dereference.
    ASSERT_TRUE(byKey && *byKey);
    EXPECT_EQ(shownLines(**byKey), expected);
}

TEST_F(DuplicateSpecificationLinesTest, ALovedFavoriteTrackListsBothHeartsBetweenBitRateAndRating) {
    // Given in another order than the expected one, so the result cannot come from the order of
    // this list.
    giveFactors({F::rating(0.6f), F::loved(true), F::audioBitrate(320000), F::favorite(true)});
    EXPECT_EQ(shownLines(viewModel->buildSpecifications()),
              (std::vector<std::string>{"Bit Rate: 320 kbps", "Favorite: 💙", "Loved: 💙", "Rating: level 0.600000", "badges:"}));
}

TEST_F(DuplicateSpecificationLinesTest, AHardLinkedCopyEndsWithTheBadgeAndNoLineOfItsGroup) {
    giveFactors({F::title("Something"), F::hardLinkedGroup(std::nullopt, 7)});
    // Makes sure that the group number has reached the view model; otherwise a missing badge below
    // would say nothing about the badge itself.
    ASSERT_EQ(viewModel->hardlinkedGroupID(), std::optional<std::int64_t>(7));
    // The group factor gives no line of its own. It shows only as the "Hard link" label in the
    // closing badge line.
    EXPECT_EQ(shownLines(viewModel->buildSpecifications()), (std::vector<std::string>{"Title: Something", "badges: Hard link"}));
}

TEST_F(DuplicateSpecificationLinesTest, ACopyWhoseFileCannotBeShownHasNoPathLine) {
    // Takes the second copy, so the file behind the fixture's own copy and view model stays in
    // place.
    auto gone = store.copies.at(2);
    // Only the file on disk goes away. The node in the store keeps its URL, so the missing line
    // has to come from the state of the disk.
    std::filesystem::remove(gone->node()->url()->path());
    EXPECT_EQ(buildSpecificationsItem(F::path("/gone"), *gone, nullptr, false), nullptr);
}

TEST_F(DuplicateSpecificationLinesTest, ACleanedCopyShowsItsOwnLocationAsAURL) {
    // A note about a failed cleaning is enough to change the kind of the path line: it becomes a
    // plain URL instead of elements that can be revealed. The URL is still that of the copy, not
    // the path in the factor.
    ASSERT_TRUE(setCleaningNote(*copy, std::make_shared<CleaningFailedNote>(Error("test", 1, "failed"), nullptr)).ok());
    EXPECT_EQ(shownLine(lineOf(F::path("/Volumes/Data/Music/song.mp3"), false)), "Path: url " + pathOfCopy());
}

TEST_F(DuplicateSpecificationLinesTest, TheSelectedDifferenceGivesOneLineOfTheCopysFactor) {
    giveFactors({F::size(4096, 1234), F::playCount(3)});
    // Stored factors alone are not enough; until the group has a selection there is no line to
    // give.
    EXPECT_EQ(viewModel->selectedDifferenceSpecification(), nullptr) << "no difference selected";

    // The selection is kept on the group, not on the copy, so the view model has to look it up
    // there. It is changed three times below without building a new view model, which shows that
    // each call reads the current selection.
    auto group = copy->equivalence();
    setSelectedDifference(*group, D::size);
    EXPECT_EQ(shownLine(viewModel->selectedDifferenceSpecification()), "Size: 4 KB");
    setSelectedDifference(*group, D::playCount);
    EXPECT_EQ(shownLine(viewModel->selectedDifferenceSpecification()), "Times Played: 3 time(s) played");
    // A selected difference without a matching factor on this copy gives null, not a line with an
    // empty value.
    setSelectedDifference(*group, D::artist);
    EXPECT_EQ(viewModel->selectedDifferenceSpecification(), nullptr) << "the copy has no artist";
}

TEST_F(DuplicateSpecificationLinesTest, WithoutAModelThereAreNoLinesAtAll) {
    giveFactors({F::title("Something")});
    // The title is both stored and selected, so each call below would have a line to give if the
    // copy were still there.
    setSelectedDifference(*copy->equivalence(), D::title);
    // The fixture still holds its pointer to the copy, so the object stays in memory. What the
    // view model must notice is the deletion in the context.
    ASSERT_TRUE(context->deleteObject(copy).ok());
    EXPECT_TRUE(viewModel->buildSpecifications().items().empty());
    EXPECT_EQ(viewModel->selectedDifferenceSpecification(), nullptr);
}
