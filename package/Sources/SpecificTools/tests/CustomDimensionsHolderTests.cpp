// Each test runs in a process of its own under ctest, so the one-time values start unread; the
// tests that read one set what it depends on first.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "SpecificTools/Sources/DiskInfo/QNMachineInfo.h"
#include "SpecificTools/Sources/FriendsLocator/QNFriendsLocator.h"

namespace quorin {
namespace {

const std::vector<std::int64_t> kPreferenceIndexes{14, 15, 17, 18, 19, 20, 21, 22, 25, 26, 27, 30};

// Answers "answer-<index>" for the dimension each member feeds, or none for the listed indexes.
class IndexedPreferences final : public PreferencesAnalyticsIdentifierProvider {
public:
    explicit IndexedPreferences(std::set<std::int64_t> unanswered = {}) : unanswered_(std::move(unanswered)) {}
    std::optional<std::string> schedulePeriodIdentifier() const override { return answer(17); }
    std::optional<std::string> monitorPermissionIdentifier() const override { return answer(18); }
    std::optional<std::string> monitorNotificationsIdentifier() const override { return answer(27); }
    std::optional<std::string> sizeThresholdIdentifier() const override { return answer(19); }
    std::optional<std::string> similarsDetectionIdentifier() const override { return answer(20); }
    std::optional<std::string> cleaningOptionIdentifier() const override { return answer(21); }
    std::optional<std::string> hardLinkReplacementIdentifier() const override { return answer(22); }
    std::optional<std::string> betaUpdatesIdentifier() const override { return answer(25); }
    std::optional<std::string> automaticUpdateChecksIdentifier() const override { return answer(26); }
    std::optional<std::string> cleanedDuplicatesSizeIdentifier() const override { return answer(14); }
    std::optional<std::string> cleanedSimilarsSizeIdentifier() const override { return answer(15); }
    std::optional<std::string> monitoredLocationsCountIdentifier() const override { return answer(30); }

private:
    std::optional<std::string> answer(std::int64_t index) const {
        if (unanswered_.count(index)) return std::nullopt;
        return "answer-" + std::to_string(index);
    }
    std::set<std::int64_t> unanswered_;
};

class FixedMenuMode final : public MenuModeAnalyticsProvider {
public:
    explicit FixedMenuMode(bool inMenuMode) : inMenuMode_(inMenuMode) {}
    bool isInMenuMode() const override { return inMenuMode_; }

private:
    bool inMenuMode_;
};

// Installed: the listed identifiers. Counts the questions, from any thread.
class CountingWorkspace final : public ApplicationWorkspace {
public:
    explicit CountingWorkspace(std::set<std::string> installed) : installed_(std::move(installed)) {}
    std::optional<std::filesystem::path> urlForApplication(std::string_view identifier) const override {
        ++questions;
        if (!installed_.count(std::string(identifier))) return std::nullopt;
        return std::filesystem::path("/apps") / identifier;
    }
    mutable std::atomic<int> questions{0};

private:
    std::set<std::string> installed_;
};

// The shared locator's workspace for one test: later tests of the program look up real entries.
class PlantedWorkspace {
public:
    explicit PlantedWorkspace(std::shared_ptr<const ApplicationWorkspace> workspace)
        : previous_(QNFriendsLocator::sharedWorkspace()) {
        QNFriendsLocator::sharedLocator().setWorkspace(std::move(workspace));
    }
    ~PlantedWorkspace() { QNFriendsLocator::sharedLocator().setWorkspace(previous_); }
    PlantedWorkspace(const PlantedWorkspace&) = delete;
    PlantedWorkspace& operator=(const PlantedWorkspace&) = delete;

private:
    std::shared_ptr<const ApplicationWorkspace> previous_;
};

TEST(CustomDimensionsHolderTests, CountersReadOneBeforeTheStatisticsRunAndThenWhatTheyAreGiven) {
    EXPECT_EQ(CustomDimensionsHolder::customDimensions("cd4-6"),
              (CustomDimensions{{4, "1"}, {5, "1"}, {6, "1"}}));
    CustomDimensionsHolder::setScanCount(12);
    CustomDimensionsHolder::setCleanCount(3);
    CustomDimensionsHolder::setLaunchCount(40);
    EXPECT_EQ(CustomDimensionsHolder::customDimensions("cd4-cd6"),
              (CustomDimensions{{4, "12"}, {5, "3"}, {6, "40"}}));
    EXPECT_TRUE(CustomDimensionsHolder::customDimensions("cm1-5").empty()) << "metrics select no dimension";
}

TEST(CustomDimensionsHolderTests, WithoutProvidersTheirDimensionsAreNullAndMenuModeIsZero) {
    CustomDimensionsHolder::setPreferencesProvider(nullptr);
    for (const auto index : kPreferenceIndexes) {
        EXPECT_EQ(CustomDimensionsHolder::dimensionValue(index), "null") << "cd" << index;
    }
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(29), "0");
}

TEST(CustomDimensionsHolderTests, EachPreferenceDimensionReadsItsOwnMemberAndNoneIsNull) {
    CustomDimensionsHolder::setPreferencesProvider(std::make_shared<IndexedPreferences>());
    for (const auto index : kPreferenceIndexes) {
        EXPECT_EQ(CustomDimensionsHolder::dimensionValue(index), "answer-" + std::to_string(index));
    }
    CustomDimensionsHolder::setPreferencesProvider(std::make_shared<IndexedPreferences>(std::set<std::int64_t>{19, 30}));
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(19), "null");
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(30), "null");
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(20), "answer-20");
}

TEST(CustomDimensionsHolderTests, MenuModeFollowsAProviderWhileItLives) {
    auto inMenu = std::make_shared<FixedMenuMode>(true);
    CustomDimensionsHolder::setMenuModeProvider(inMenu);
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(29), "1");
    auto active = std::make_shared<FixedMenuMode>(false);
    CustomDimensionsHolder::setMenuModeProvider(active);
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(29), "0");
    CustomDimensionsHolder::setMenuModeProvider(inMenu);
    inMenu.reset();
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(29), "0") << "a provider that is gone is never called";
}

TEST(CustomDimensionsHolderTests, AchievementsArePercentRoundedUpWithOneDecimal) {
    const struct {
        double fraction;
        const char* text;
    } cases[] = {
        {0, "0.0"},     {0.333, "34.0"}, {0.5, "50.0"},  {1, "100.0"}, {0.07, "7.0"}, {0.29, "29.0"},
        {0.001, "1.0"}, {-0.2, "0.0"},   {std::numeric_limits<double>::quiet_NaN(), "0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(achievementsPercentText(c.fraction), c.text) << c.fraction;
    CustomDimensionsHolder::setAchievementsFractionCompleted(0.333);
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(3), "34.0");
}

TEST(CustomDimensionsHolderTests, EverySelectedIndexGetsAnEntryAndUnsourcedOnesAreNull) {
    CustomDimensionsHolder::setClientIdentifier("client-7");
    CustomDimensionsHolder::setDownloadSourceURL(std::nullopt);
    CustomDimensionsHolder::setDownloadAgentName(std::nullopt);
    const PlantedWorkspace planted(std::make_shared<CountingWorkspace>(std::set<std::string>{}));
    const auto dimensions = CustomDimensionsHolder::customDimensions("cd1-15, cd17-28, cd30-32");
    std::set<std::int64_t> indexes;
    for (const auto& [index, value] : dimensions) indexes.insert(index);
    std::set<std::int64_t> expected;
    for (std::int64_t i = 1; i <= 32; ++i) {
        if (i != 16 && i != 29) expected.insert(i);
    }
    EXPECT_EQ(indexes, expected);
    for (const auto index : {2, 8, 9, 10, 12, 13}) EXPECT_EQ(dimensions.at(index), "null") << "cd" << index;
    EXPECT_EQ(dimensions.at(1), "client-7");
    EXPECT_EQ(dimensions.at(7), "0,0,0,0,0,0,0");
    EXPECT_EQ(dimensions.at(11), QNMachineInfo::modelName());
    EXPECT_EQ(dimensions.at(28), "en");
    EXPECT_EQ(dimensions.at(31), std::to_string(QNMachineInfo::hardDriveSizeInGB()));
    EXPECT_EQ(dimensions.at(32), std::to_string(QNMachineInfo::freeSizePercentage()));
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(99), "null");
}

TEST(CustomDimensionsHolderTests, SetTextsAreSentAndTheDownloadURLLosesItsUserInfoAndLength) {
    CustomDimensionsHolder::setCustomBuild("beta-7");
    CustomDimensionsHolder::setLaunchSource("Launch App");
    CustomDimensionsHolder::setDownloadAgentName("Firefox");
    CustomDimensionsHolder::setDownloadSourceURL("https://user:secret@downloads.example.com/Quorin2.zip?cid=abc");
    EXPECT_EQ(CustomDimensionsHolder::customDimensions("cd8-9, cd13, cd16"),
              (CustomDimensions{{8, "https://downloads.example.com/Quorin2.zip?cid=abc"},
                                {9, "beta-7"},
                                {13, "Launch App"},
                                {16, "Firefox"}}));
    CustomDimensionsHolder::setDownloadSourceURL("https://example.com/" + std::string(5000, 'a'));
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(8).size(), CustomDimensionsHolder::kMaximumDownloadURLBytes);
    CustomDimensionsHolder::setDownloadSourceURL("no url at all");
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(8), "null");
    CustomDimensionsHolder::setCustomBuild(std::nullopt);
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(9), "null");
}

TEST(CustomDimensionsHolderTests, OtherProductsAreLookedUpOnceEvenFromManyThreadsAndThenFixed) {
    auto workspace = std::make_shared<CountingWorkspace>(
        std::set<std::string>{"com.tervex.Vantorello3", "com.ludvix.DesktopClient", "com.tervex.Pellwick"});
    const PlantedWorkspace planted(workspace);
    std::vector<std::string> seen(8);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        readers.emplace_back([&seen, i] { seen[i] = CustomDimensionsHolder::dimensionValue(7); });
    }
    for (auto& reader : readers) reader.join();
    for (const auto& value : seen) EXPECT_EQ(value, "0,1,0,0,1,0,1");
    EXPECT_EQ(workspace->questions.load(), 7) << "seven products, asked once";
    const PlantedWorkspace nothingInstalled(std::make_shared<CountingWorkspace>(std::set<std::string>{}));
    EXPECT_EQ(CustomDimensionsHolder::otherAppsAvailabilityString(), "0,1,0,0,1,0,1");
}

TEST(CustomDimensionsHolderTests, TheClientIdentifierIsComputedOnceAndMayBeReplaced) {
    const auto first = CustomDimensionsHolder::clientIdentifier();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(CustomDimensionsHolder::clientIdentifier(), first);
    CustomDimensionsHolder::setClientIdentifier("stored-id");
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(1), "stored-id");
}

TEST(CustomDimensionsHolderTests, TheCustomBuildIsAbsentUntilSet) {
    EXPECT_FALSE(CustomDimensionsHolder::customBuild().has_value());
    CustomDimensionsHolder::setCustomBuild("beta-7");
    EXPECT_EQ(CustomDimensionsHolder::customBuild(), "beta-7");
    CustomDimensionsHolder::setCustomBuild(std::nullopt);
    EXPECT_FALSE(CustomDimensionsHolder::customBuild().has_value());
}

}  // namespace
}  // namespace quorin
