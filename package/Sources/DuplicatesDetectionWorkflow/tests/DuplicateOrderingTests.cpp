/*
 * Checks the comparator that orders the copies of a duplicate group, built from an optional
 * difference, a reordering switch and an optional logger. The path tests name no difference, so
 * the paths alone decide. The factor tests store one value on each of two fake copies and ask the
 * comparator in both directions; where the values settle nothing, the paths must. The last test
 * takes eight awkward copies through every pair and triple to show that the order is fit for
 * sorting. Text order depends on the language, so each test pins a locale before it compares
 * anything.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/DuplicateViewModelsComparator.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/LocalizedTextOrder.h"
#include "DuplicatesDetectionWorkflow/tests/OrderingTestSupport.h"

namespace quorin {
namespace {

using orderingtest::FakeCopy;
using orderingtest::KeptLogEntries;
using orderingtest::PinnedLocale;
using D = EquivalenceDifference;
using F = DuplicateFactor;

// Only the distance between two results matters here: dayOf(2) lies 24 hours after dayOf(1), so it
// is the newer date.
Date dayOf(int day) { return Date{} + std::chrono::hours(24 * day); }

// The two answers are kept apart because a pair can be equivalent: both false means neither path
// goes first. An empty path stands for a copy without a file node.
struct PathOrderCase {
    const char* what;
    QLocale locale;
    std::optional<std::string> first;
    std::optional<std::string> second;
    bool firstBefore;
    bool secondBefore;
};

// A later level is asked only when the earlier ones tie. "/B/x" loses to "/a/x" on letters alone,
// although B (0x42) is the smaller code. "/a/X" and "/a/x" tie there, so the scalar values decide
// and X (0x58) goes before x (0x78).
TEST(DuplicatePathOrderTests, LocalizedCaseInsensitiveThenScalarValuesThenRawBytes) {
    const QLocale english = orderingtest::americanEnglish();
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    // The escapes are UTF-8. C3 A4 is ä, which English sorts beside a and Swedish after z. C3 A9
    // and e with CC 81 are two spellings of é and must tie although their bytes differ. EF BF BD
    // is the replacement character, which a stray FF byte also turns into when decoded, so that
    // pair can only be told apart below the level of the text.
    const std::vector<PathOrderCase> cases{
        {"letter case ignored first", english, "/B/x", "/a/x", false, true},
        {"alike but for case: scalar values", english, "/a/X", "/a/x", true, false},
        {"the language's order, not code points", english, "/a/\xC3\xA4", "/a/b", true, false},
        {"another language, another order", swedish, "/a/\xC3\xA4", "/a/z", false, true},
        {"identical paths", english, "/a/x", "/a/x", false, false},
        {"canonically equivalent texts are the same", english, "/a/\xC3\xA9", "/a/e\xCC\x81", false, false},
        {"a valid name before a damaged one that reads alike", english, "/a/\xEF\xBF\xBD", "/a/\xFF", true, false},
        {"two damaged names by their bytes", english, "/a/\xFF", "/a/\xFE", false, true},
        {"without a file node last", english, std::nullopt, "/a", false, true},
        {"two without a file node", english, std::nullopt, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pinned once per row, and before the comparator is built, because the rows disagree on
        // purpose: the same ä path goes before "/a/b" in English but after "/a/z" in Swedish.
        PinnedLocale pinned(c.locale);
        const FakeCopy first("first", c.first);
        const FakeCopy second("second", c.second);
        // Reordering is on, yet without a difference there is no value to rank by, so this
        // comparator has to give the plain path order.
        const auto pathOrder = duplicateViewModelsComparator(std::nullopt, true);
        EXPECT_EQ(pathOrder(first, second), c.firstBefore);
        EXPECT_EQ(pathOrder(second, first), c.secondBefore);
        // The free function must agree with the comparator, so that code calling either one sees
        // the same order.
        EXPECT_EQ(isPathOrderedBefore(first, second), c.firstBefore);
    }
}

TEST(DuplicatePathOrderTests, CompareStringsIgnoresLetterCaseInThePinnedLocale) {
    PinnedLocale pinned(orderingtest::americanEnglish());
    // Zero for texts that differ only in case is what lets a caller move on to its next
    // tie-breaker.
    EXPECT_EQ(compareStrings("Alpha", "alpha"), 0);
    // Comparing bytes would give the opposite sign here, since a (0x61) is greater than B (0x42).
    EXPECT_LT(compareStrings("alpha", "Beta"), 0);
    EXPECT_GT(compareStrings("beta", "Alpha"), 0);
}

// The verdict of the difference's rule alone. "same" does not mean that the comparator finds the
// copies equivalent, only that it goes on to their paths.
enum class Expected { firstBefore, secondBefore, same };

// An empty factor means that the copy stores nothing for the difference. The factor may also be of
// another kind than the difference, which is how a wrongly stored value is set up.
struct FactorOrderCase {
    const char* what;
    D difference;
    std::optional<F> first;
    std::optional<F> second;
    Expected expected;
};

// Each case runs twice, with the paths swapped: a decided case keeps its answer, a case the rule
// finds the same follows the paths.
void expectFactorOrder(const FactorOrderCase& c, bool reorderingEnabled = true) {
    for (const bool firstHasSmallerPath : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + (firstHasSmallerPath ? ", first at /a" : ", first at /b"));
        FakeCopy first("first", firstHasSmallerPath ? "/a" : "/b");
        FakeCopy second("second", firstHasSmallerPath ? "/b" : "/a");
        // The value is stored under the case's difference, not under the factor's own, so a
        // mismatched pair reaches the comparator as it is.
        if (c.first) first.with(c.difference, *c.first);
        if (c.second) second.with(c.difference, *c.second);
        const auto isBefore = duplicateViewModelsComparator(c.difference, reorderingEnabled);
        // On a tie the copy at /a has to win, so the expected winner flips between the two runs. A
        // decided case keeps its winner, which proves that the path did not help it.
        bool firstWins = c.expected == Expected::firstBefore;
        if (c.expected == Expected::same) firstWins = firstHasSmallerPath;
        EXPECT_EQ(isBefore(first, second), firstWins);
        // Plain negation is enough because the two paths always differ: one copy must go before
        // the other, even when their values tie.
        EXPECT_EQ(isBefore(second, first), !firstWins);
    }
}

TEST(DuplicateFactorOrderTests, EveryDifferenceFollowsItsRule) {
    PinnedLocale pinned(orderingtest::americanEnglish());
    // Builds a camera from maker, model and serial, any of which may be missing, so the rows can
    // show which of the three settles the order.
    const auto camera = [](std::optional<std::string> maker, std::optional<std::string> model, std::optional<std::string> serial) {
        return F::camera(CameraInfo(std::move(maker), std::move(model), std::move(serial)));
    };
    // Many rows carry a second number or text that would mislead a wrong rule. The image 10 by 300
    // has an area of 3000 and 100 by 20 has 2000, so the wider one goes first. The disk size 4096
    // beats 2048 although the exact sizes are 10 and 9000. "beta" goes before "Zeta" although the
    // lists behind them, "Zulu" and "Alpha", would say the opposite.
    const std::vector<FactorOrderCase> cases{
        {"album ascending, case ignored", D::album, F::album("beta"), F::album("Alpha"), Expected::secondBefore},
        {"album alike but for case", D::album, F::album("alpha"), F::album("Alpha"), Expected::same},
        {"higher version first", D::appVersion, F::appVersion(Version({2, 1}), "2.1"), F::appVersion(Version({1, 9}), "1.9"),
         Expected::firstBefore},
        {"no version before any version", D::appVersion, F::appVersion(Version({2, 1}), "2.1"), F::appVersion(std::nullopt, "?"),
         Expected::secondBefore},
        {"two without version", D::appVersion, F::appVersion(std::nullopt, "a"), F::appVersion(std::nullopt, "b"), Expected::same},
        {"artist ascending", D::artist, F::artist("Zed"), F::artist("abba"), Expected::secondBefore},
        {"highest bit rate first", D::audioBitrate, F::audioBitrate(128000), F::audioBitrate(320000), Expected::secondBefore},
        {"camera maker decides", D::camera, camera("Nikon", "A", "1"), camera("canon", "Z", "9"), Expected::secondBefore},
        {"camera model when makers agree", D::camera, camera("Canon", "EOS 5", "9"), camera("canon", "EOS 1", "1"),
         Expected::secondBefore},
        {"camera: a present model before a missing one", D::camera, camera("Canon", std::nullopt, "1"), camera("Canon", "EOS", "9"),
         Expected::secondBefore},
        {"camera: missing makers, then the serial", D::camera, camera(std::nullopt, "EOS", "2"), camera(std::nullopt, "EOS", "1"),
         Expected::secondBefore},
        {"camera all alike", D::camera, camera("Canon", "EOS", "1"), camera("canon", "eos", "1"), Expected::same},
        {"cloud by title, not by case order", D::cloud, F::cloud(F::CloudService::iCloudDrive), F::cloud(F::CloudService::googleDrive),
         Expected::secondBefore},
        {"newest access first", D::dateOfAccess, F::dateOfAccess(dayOf(1)), F::dateOfAccess(dayOf(2)), Expected::secondBefore},
        {"newest creation first", D::dateOfCreation, F::dateOfCreation(dayOf(1)), F::dateOfCreation(dayOf(2)), Expected::secondBefore},
        {"newest modification first", D::dateOfModification, F::dateOfModification(dayOf(1)), F::dateOfModification(dayOf(2)),
         Expected::secondBefore},
        {"equal modification dates", D::dateOfModification, F::dateOfModification(dayOf(3)), F::dateOfModification(dayOf(3)),
         Expected::same},
        {"longest first", D::duration, F::duration(61.5), F::duration(61.0), Expected::firstBefore},
        {"extension ascending", D::extension, F::extension("PNG"), F::extension("jpg"), Expected::secondBefore},
        {"favorite first", D::favorite, F::favorite(false), F::favorite(true), Expected::secondBefore},
        {"southernmost first", D::geoLocation, F::geoLocation(ImageLocation(40.0, 100.0, std::nullopt)),
         F::geoLocation(ImageLocation(-10.0, -100.0, std::nullopt)), Expected::secondBefore},
        {"smaller hard-link group first", D::hardLinkedGroup, F::hardLinkedGroup(std::nullopt, 7), F::hardLinkedGroup(std::nullopt, 3),
         Expected::secondBefore},
        {"a group number before none", D::hardLinkedGroup, F::hardLinkedGroup(std::nullopt, std::nullopt),
         F::hardLinkedGroup(std::nullopt, 9), Expected::secondBefore},
        {"two without group number", D::hardLinkedGroup, F::hardLinkedGroup(std::nullopt, std::nullopt),
         F::hardLinkedGroup(std::nullopt, std::nullopt), Expected::same},
        {"lowest ISO first", D::imageISO, F::imageISO(800), F::imageISO(100), Expected::secondBefore},
        {"smallest area first, not the widest", D::imageSize, F::imageSize(ImageSize(10, 300)), F::imageSize(ImageSize(100, 20)),
         Expected::secondBefore},
        {"loved first", D::loved, F::loved(true), F::loved(false), Expected::firstBefore},
        {"name ascending", D::name, F::name("b.txt"), F::name("A.txt"), Expected::secondBefore},
        {"path ascending", D::path, F::path("/z/1"), F::path("/Y/1"), Expected::secondBefore},
        {"photos identifier ascending", D::photosUUID, F::photosUUID("B-1"), F::photosUUID("a-2"), Expected::secondBefore},
        {"most played first", D::playCount, F::playCount(3), F::playCount(10), Expected::secondBefore},
        {"played longest ago first", D::playDate, F::playDate(dayOf(5)), F::playDate(dayOf(2)), Expected::secondBefore},
        {"highest rating first", D::rating, F::rating(2.0F), F::rating(4.5F), Expected::secondBefore},
        {"largest disk size first, exact size ignored", D::size, F::size(2048, 9000), F::size(4096, 10), Expected::secondBefore},
        {"equal disk sizes", D::size, F::size(4096, 1), F::size(4096, 2), Expected::same},
        {"title ascending", D::title, F::title("Zoo"), F::title("ant"), Expected::secondBefore},
        {"the copy's own type ascending", D::utiType, F::utiType("public.png"), F::utiType("public.jpeg"), Expected::secondBefore},
        {"software by its first text", D::software, F::software("Zeta", {"Alpha"}), F::software("beta", {"Zulu"}),
         Expected::secondBefore},
    };
    for (const auto& c : cases) expectFactorOrder(c);
}

TEST(DuplicateFactorOrderTests, MissingValuesGoLastAndPathsDecideWithoutADifference) {
    PinnedLocale pinned(orderingtest::americanEnglish());
    // The swapped run matters most here: the copy without a value must stay last even when it has
    // the smaller path.
    const std::vector<FactorOrderCase> cases{
        {"a copy without the value last", D::dateOfModification, std::nullopt, F::dateOfModification(dayOf(1)), Expected::secondBefore},
        {"both without the value", D::dateOfModification, std::nullopt, std::nullopt, Expected::same},
    };
    for (const auto& c : cases) expectFactorOrder(c);
    // With reordering off the values are not looked at.
    expectFactorOrder({"reordering off", D::duration, F::duration(10), F::duration(500), Expected::same}, false);
}

// NaN compares false with every number, so a plain comparison would make it equivalent to both 5
// and 10 while those two still differ, and no consistent order would be left. Ranking it as
// missing gives it one fixed place behind the valid values.
TEST(DuplicateFactorOrderTests, DamagedValuesRankAsMissingAndAreLoggedOnce) {
    PinnedLocale pinned(orderingtest::americanEnglish());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<FactorOrderCase> cases{
        {"a duration that is not a number", D::duration, F::duration(nan), F::duration(10), Expected::secondBefore},
        {"two durations that are not numbers", D::duration, F::duration(nan), F::duration(nan), Expected::same},
        {"not a number against missing", D::duration, F::duration(nan), std::nullopt, Expected::same},
        {"an ISO that is not a number", D::imageISO, F::imageISO(nan), F::imageISO(1600), Expected::secondBefore},
        {"a rating that is not a number", D::rating, F::rating(std::numeric_limits<float>::quiet_NaN()), F::rating(1),
         Expected::secondBefore},
        {"a latitude that is not a number", D::geoLocation, F::geoLocation(ImageLocation(nan, 0, std::nullopt)),
         F::geoLocation(ImageLocation(80, 0, std::nullopt)), Expected::secondBefore},
        {"a value of another difference", D::duration, F::album("long"), F::duration(1), Expected::secondBefore},
    };
    for (const auto& c : cases) expectFactorOrder(c);

    KeptLogEntries log;
    // The paths run against the values: the only valid copy has the largest path, so it can win
    // only because the other two rank as missing.
    FakeCopy damaged("damaged", "/a");
    damaged.with(D::duration, F::duration(nan));
    FakeCopy wrongKind("wrong kind", "/b");
    wrongKind.with(D::duration, F::title("x"));
    FakeCopy valid("valid", "/c");
    valid.with(D::duration, F::duration(1));
    // One comparator serves all three comparisons below, since the count of log entries is about
    // its repeated use.
    const auto isBefore = duplicateViewModelsComparator(D::duration, true, log.logger());
    EXPECT_FALSE(isBefore(damaged, valid));
    // Both values rank as missing, whatever is wrong with them, so /a goes before /b.
    EXPECT_FALSE(isBefore(wrongKind, damaged));
    EXPECT_TRUE(isBefore(damaged, wrongKind));
    std::size_t lines = 0;
    for (const auto& entry : log.entries()) {
        if (entry.find("A stored Duration value of a copy cannot be ranked") != std::string::npos) ++lines;
    }
    // The three comparisons meet an unusable value five times, on two different copies, and still
    // leave a single entry. Logging each time would flood the log during a sort.
    EXPECT_EQ(lines, 1u);
}

// Irreflexive, asymmetric, transitive, and "neither before the other" transitive as well: what
// a sort needs, also when the store holds damaged values and some copies lost their file node.
TEST(DuplicateFactorOrderTests, DamagedValuesAndMissingNodesKeepTheOrderStrictAndWeak) {
    PinnedLocale pinned(orderingtest::americanEnglish());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::unique_ptr<FakeCopy>> copies;
    // The list holds repeated values as well as damaged ones, because the check on equivalent
    // copies needs pairs that really tie.
    const std::vector<std::optional<F>> values{F::duration(nan), std::nullopt, F::duration(5), F::duration(10),
                                               F::name("wrong"), F::duration(5), F::duration(nan), F::duration(7)};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Copies 3 and 7 get no file node; the others share the paths /0, /1 and /2. Copies 0 and
        // 6 are then both NaN at /0, and copies 2 and 5 both have duration 5 at /2, so each pair
        // ties in value and in path.
        const auto path = i % 4 == 3 ? std::nullopt : std::optional<std::string>("/" + std::to_string(i % 3));
        auto copy = std::make_unique<FakeCopy>(std::to_string(i), path);
        if (values[i]) copy->with(D::duration, *values[i]);
        copies.push_back(std::move(copy));
    }
    KeptLogEntries log;
    // The same copies go through both orders, by duration and by path alone. In the second, copies
    // 3 and 7 tie because neither has a node.
    for (const auto& isBefore : {duplicateViewModelsComparator(D::duration, true, log.logger()),
                                 duplicateViewModelsComparator(std::nullopt, true, log.logger())}) {
        const auto neither = [&](const FakeCopy& a, const FakeCopy& b) { return !isBefore(a, b) && !isBefore(b, a); };
        for (const auto& a : copies) {
            EXPECT_FALSE(isBefore(*a, *a)) << a->label;
            for (const auto& b : copies) {
                EXPECT_FALSE(isBefore(*a, *b) && isBefore(*b, *a)) << a->label << " " << b->label;
                for (const auto& c : copies) {
                    // With eight copies this looks at 512 triples for each comparator, including
                    // those that name a copy twice.
                    if (isBefore(*a, *b) && isBefore(*b, *c)) {
                        EXPECT_TRUE(isBefore(*a, *c)) << a->label << b->label << c->label;
                    }
                    // Sorting algorithms rely on this as much as on the check above: if a ties
                    // with b and b with c, but a goes before c, the result of std::sort is
                    // undefined.
                    if (neither(*a, *b) && neither(*b, *c)) {
                        EXPECT_TRUE(neither(*a, *c)) << a->label << b->label << c->label;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorin
