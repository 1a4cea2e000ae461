// The values are the process's. Tests of what a value is before anything wrote or read it (the
// counters' start, a one-time value's single computation) run in a fresh process of their own; the
// others leave every writable value as a fresh process has it, so they pass in any order and
// together in one process.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// What a check in a fresh process found; printed on standard error, which the parent shows.
struct FreshProcessChecks {
    bool failed = false;
    template <typename Actual, typename Expected>
    void expectEqual(const Actual& actual, const Expected& expected, const std::string& what) {
        if (actual == expected) return;
        std::fprintf(stderr, "failed: %s: %s, expected %s\n", what.c_str(), ::testing::PrintToString(actual).c_str(),
                     ::testing::PrintToString(expected).c_str());
        failed = true;
    }
};

// Runs `checks` in a process started afresh for this test alone (the program run again), where
// nothing has read or written the values yet.
void inFreshProcess(const std::function<void(FreshProcessChecks&)>& checks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FreshProcessChecks found;
            checks(found);
            std::exit(found.failed ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Leaves the values a test may write as a fresh process has them.
class CustomDimensionsHolderTests : public ::testing::Test {
protected:
    void TearDown() override {
        CustomDimensionsHolder::setScanCount(1);
        CustomDimensionsHolder::setCleanCount(1);
        CustomDimensionsHolder::setLaunchCount(1);
        CustomDimensionsHolder::setAchievementsFractionCompleted(0);
        CustomDimensionsHolder::setPreferencesProvider(nullptr);
        CustomDimensionsHolder::setMenuModeProvider(nullptr);
        CustomDimensionsHolder::setLaunchSource(std::nullopt);
        CustomDimensionsHolder::setCustomBuild(std::nullopt);
    }
};

TEST_F(CustomDimensionsHolderTests, BeforeAnyWriterRunsCountersAreOneAndTheTextsAbsent) {
    inFreshProcess([](FreshProcessChecks& checks) {
        checks.expectEqual(CustomDimensionsHolder::customDimensions("cd4-6"), CustomDimensions{{4, "1"}, {5, "1"}, {6, "1"}},
                           "counters");
        checks.expectEqual(CustomDimensionsHolder::customBuild(), std::optional<std::string>(), "custom build");
        checks.expectEqual(CustomDimensionsHolder::launchSource(), std::optional<std::string>(), "launch source");
        checks.expectEqual(CustomDimensionsHolder::achievementsFractionCompleted(), 0.0, "achievements");
        checks.expectEqual(CustomDimensionsHolder::preferencesProvider(), nullptr, "preferences provider");
        checks.expectEqual(CustomDimensionsHolder::menuModeProvider(), nullptr, "menu mode provider");
    });
}

TEST_F(CustomDimensionsHolderTests, CountersReadWhatTheyAreGiven) {
    CustomDimensionsHolder::setScanCount(12);
    CustomDimensionsHolder::setCleanCount(3);
    CustomDimensionsHolder::setLaunchCount(40);
    EXPECT_EQ(CustomDimensionsHolder::customDimensions("cd4-cd6"),
              (CustomDimensions{{4, "12"}, {5, "3"}, {6, "40"}}));
    EXPECT_TRUE(CustomDimensionsHolder::customDimensions("cm1-5").empty()) << "metrics select no dimension";
}

TEST_F(CustomDimensionsHolderTests, WithoutProvidersTheirDimensionsAreNullAndMenuModeIsZero) {
    CustomDimensionsHolder::setPreferencesProvider(nullptr);
    for (const auto index : kPreferenceIndexes) {
        EXPECT_EQ(CustomDimensionsHolder::dimensionValue(index), "null") << "cd" << index;
    }
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(29), "0");
}

TEST_F(CustomDimensionsHolderTests, EachPreferenceDimensionReadsItsOwnMemberAndNoneIsNull) {
    CustomDimensionsHolder::setPreferencesProvider(std::make_shared<IndexedPreferences>());
    for (const auto index : kPreferenceIndexes) {
        EXPECT_EQ(CustomDimensionsHolder::dimensionValue(index), "answer-" + std::to_string(index));
    }
    CustomDimensionsHolder::setPreferencesProvider(std::make_shared<IndexedPreferences>(std::set<std::int64_t>{19, 30}));
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(19), "null");
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(30), "null");
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(20), "answer-20");
}

TEST_F(CustomDimensionsHolderTests, MenuModeFollowsAProviderWhileItLives) {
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

TEST_F(CustomDimensionsHolderTests, AchievementsArePercentRoundedUpWithOneDecimal) {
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

TEST_F(CustomDimensionsHolderTests, EverySelectedIndexGetsAnEntryAndUnsourcedOnesAreNull) {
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
    // Its value is fixed by the first reading of the process (checked in a fresh one below).
    EXPECT_EQ(dimensions.at(7), CustomDimensionsHolder::otherAppsAvailabilityString());
    EXPECT_EQ(dimensions.at(11), QNMachineInfo::modelName());
    EXPECT_EQ(dimensions.at(28), "en");
    EXPECT_EQ(dimensions.at(31), std::to_string(QNMachineInfo::hardDriveSizeInGB()));
    EXPECT_EQ(dimensions.at(32), std::to_string(QNMachineInfo::freeSizePercentage()));
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(99), "null");
}

TEST_F(CustomDimensionsHolderTests, SetTextsAreSent) {
    CustomDimensionsHolder::setCustomBuild("beta-7");
    CustomDimensionsHolder::setLaunchSource("Launch App");
    CustomDimensionsHolder::setDownloadAgentName("Firefox");
    CustomDimensionsHolder::setDownloadSourceURL("https://downloads.example.com/Quorin2.zip");
    EXPECT_EQ(CustomDimensionsHolder::customDimensions("cd8-9, cd13, cd16"),
              (CustomDimensions{{8, "https://downloads.example.com/Quorin2.zip"},
                                {9, "beta-7"},
                                {13, "Launch App"},
                                {16, "Firefox"}}));
    CustomDimensionsHolder::setCustomBuild(std::nullopt);
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(9), "null");
}

// The download's origin is whatever the downloader recorded: only a web address goes out, and only
// the part that names the download, never a secret, an address or a local path.
TEST_F(CustomDimensionsHolderTests, TheDownloadURLGoesOutAsSchemeHostAndPathOfAWebAddressOnly) {
    const struct {
        std::string url;
        const char* sent;
    } cases[] = {
        {"https://downloads.example.com/Quorin2.zip", "https://downloads.example.com/Quorin2.zip"},
        {"HTTP://Downloads.Example.com:8080/get/Quorin2.zip", "http://downloads.example.com:8080/get/Quorin2.zip"},
        {"https://user:secret@downloads.example.com/Quorin2.zip", "https://downloads.example.com/Quorin2.zip"},
        {"https://downloads.example.com/Quorin2.zip?cid=abc&token=s3cr3t#mail=ann@example.com",
         "https://downloads.example.com/Quorin2.zip"},
        {"https://downloads.example.com/caf%C3%A9/Quorin%202.zip", "https://downloads.example.com/caf%C3%A9/Quorin%202.zip"},
        {"file:///home/ann/Downloads/Quorin2.zip", "null"},
        {"file://host/home/ann/Quorin2.zip", "null"},
        {"data:text/plain,ann@example.com", "null"},
        {"ftp://downloads.example.com/Quorin2.zip", "null"},
        {"javascript:alert(1)", "null"},
        {"https:///Quorin2.zip", "null"},
        {"/home/ann/Downloads/Quorin2.zip", "null"},
        {"no url at all", "null"},
        {"", "null"},
    };
    for (const auto& c : cases) {
        CustomDimensionsHolder::setDownloadSourceURL(c.url);
        EXPECT_EQ(CustomDimensionsHolder::dimensionValue(8), c.sent) << c.url;
        EXPECT_EQ(CustomDimensionsHolder::customDimensions("cd8").at(8), c.sent) << c.url;
    }
    CustomDimensionsHolder::setDownloadSourceURL("https://example.com/" + std::string(5000, 'a') + "?q=1");
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(8), "https://example.com/" +
              std::string(CustomDimensionsHolder::kMaximumDownloadURLBytes - 20, 'a'));
    CustomDimensionsHolder::setDownloadSourceURL(std::nullopt);
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(8), "null");
}

TEST_F(CustomDimensionsHolderTests, OtherProductsAreLookedUpOnceEvenFromManyThreadsAndThenFixed) {
    inFreshProcess([](FreshProcessChecks& checks) {
        auto workspace = std::make_shared<CountingWorkspace>(
            std::set<std::string>{"com.tervex.Vantorello3", "com.ludvix.DesktopClient", "com.tervex.Pellwick"});
        const PlantedWorkspace planted(workspace);
        std::vector<std::string> seen(8);
        std::vector<std::thread> readers;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            readers.emplace_back([&seen, i] { seen[i] = CustomDimensionsHolder::dimensionValue(7); });
        }
        for (auto& reader : readers) reader.join();
        for (const auto& value : seen) checks.expectEqual(value, std::string("0,1,0,0,1,0,1"), "a reader's value");
        checks.expectEqual(workspace->questions.load(), 7, "questions: seven products, asked once");
        const PlantedWorkspace nothingInstalled(std::make_shared<CountingWorkspace>(std::set<std::string>{}));
        checks.expectEqual(CustomDimensionsHolder::otherAppsAvailabilityString(), std::string("0,1,0,0,1,0,1"),
                           "the value after the products changed");
    });
}

TEST_F(CustomDimensionsHolderTests, TheClientIdentifierIsComputedOnceAndMayBeReplaced) {
    inFreshProcess([](FreshProcessChecks& checks) {
        const auto first = CustomDimensionsHolder::clientIdentifier();
        checks.expectEqual(first.empty(), false, "a computed identifier");
        checks.expectEqual(CustomDimensionsHolder::clientIdentifier(), first, "the second reading");
        CustomDimensionsHolder::setClientIdentifier("stored-id");
        checks.expectEqual(CustomDimensionsHolder::dimensionValue(1), std::string("stored-id"), "the replaced identifier");
    });
}

TEST_F(CustomDimensionsHolderTests, TheCustomBuildIsWhatWasLastSet) {
    CustomDimensionsHolder::setCustomBuild("beta-7");
    EXPECT_EQ(CustomDimensionsHolder::customBuild(), "beta-7");
    CustomDimensionsHolder::setCustomBuild(std::nullopt);
    EXPECT_FALSE(CustomDimensionsHolder::customBuild().has_value());
}

}  // namespace
}  // namespace quorin
