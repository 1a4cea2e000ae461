/*
 * Checks how the monitor names event sources, what its analytics sender puts into events, and how
 * a path is classed by the user's configured folders. The sender tests use a fresh rig and read
 * the events back from it; the location test writes a real configuration file under a temporary
 * root. Most checks are tables of cases whose name or input is printed on failure.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "DuplicatesMonitor/Sources/Analytics/AnalyticsNodeLocation.h"
#include "DuplicatesMonitor/Sources/Analytics/EventSource.h"
#include "DuplicatesMonitor/tests/MonitorAnalyticsTestSupport.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;
using namespace quorin::monitoranalyticstest;

namespace {

TEST(MonitorEventSources, EachRawValueUpToTenIsASourceWithItsLabel) {
    // The position is the raw value, so order matters: raw 0 must be "Menu" and raw 5 "Settings".
    const std::vector<std::string> labels = {"Menu",          "Kebab Menu",       "Notification",          "From All Neat",
                                             "From Scanning", "Settings",         "From Empty State",      "From All Removed State",
                                             "From Review In Progress", "From Intro Popup", "From Status Bar"};
    for (std::int64_t raw = 0; raw < static_cast<std::int64_t>(labels.size()); ++raw) {
        const auto source = eventSourceFromRaw(raw);
        // Stops the test here when there is no source, since the next lines dereference it.
        ASSERT_TRUE(source.has_value()) << raw;
        EXPECT_EQ(static_cast<std::int64_t>(*source), raw);
        EXPECT_EQ(eventSourceLabel(*source), labels[raw]) << raw;
    }
    // 11 is the first value past the table; -1 must be refused as well, not only values that are
    // too large.
    for (std::int64_t raw : {11, 12, 255, -1}) EXPECT_FALSE(eventSourceFromRaw(raw).has_value()) << raw;
}

TEST(MonitorAnalyticsSender, ItsEventsAreFiledUnderTheMonitorAndAreOptional) {
    AnalyticsRig analytics;
    analytics.sender->trackEvent("Click Help", "Menu", std::nullopt);
    const auto events = analytics.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].category, "Duplicates Monitor");
    EXPECT_FALSE(events[0].required);
    EXPECT_EQ(analytics.sender->contextName(), "Duplicates Monitor");
}

constexpr std::int64_t kMB = 1'000'000;

TEST(MonitorAnalyticsSender, FoundDuplicatesAreSummedInBytesThenSentInMegabytes) {
    using Types = std::vector<std::pair<NodeType, std::int64_t>>;
    using Locations = std::vector<std::pair<AnalyticsNodeLocation, std::int64_t>>;
    struct Case {
        const char* name;
        // Types and locations are separate lists, each item giving its own bytes; a case may fill
        // one and leave the other empty.
        Types types;
        Locations locations;
        // Metric index to whole megabytes here, and metric index to number of items in the field
        // below.
        CustomMetrics sizeMetrics;    // of "Total Size"
        CustomMetrics numberMetrics;  // of "Total Number"
    };
    // In the first case 3 MB and 2 MB give 5 for the shared kind and 5 for the shared location,
    // with a count of 2 each. In the second, the images' 500,000 and 500,001 bytes make 1,000,001,
    // hence 1, where rounding each first would give 0. The video's 999,999 bytes give 0, which is
    // still sent because the item was present.
    const Case cases[] = {
        {"a Mac and a mobile application are one kind",
         {{NodeType::macApplication, 3 * kMB}, {NodeType::mobileApplication, 2 * kMB}},
         {{AnalyticsNodeLocation::other, 3 * kMB}, {AnalyticsNodeLocation::other, 2 * kMB}},
         {{10, 5}, {29, 5}},
         {{18, 2}, {25, 2}}},
        {"halves add up before they are rounded down",
         {{NodeType::image, kMB / 2}, {NodeType::image, kMB / 2 + 1}, {NodeType::video, 999'999}},
         {{AnalyticsNodeLocation::documents, kMB / 2}, {AnalyticsNodeLocation::desktop, kMB / 2 + 1},
          {AnalyticsNodeLocation::downloads, 999'999}},
         {{6, 1}, {9, 0}, {26, 0}, {27, 0}, {28, 0}},
         {{14, 2}, {17, 1}, {22, 1}, {23, 1}, {24, 1}}},
        {"libraries are not counted, nor anything absent",
         {{NodeType::photosLibrary, 9 * kMB}, {NodeType::iTunesLibrary, kMB}, {NodeType::audio, 4 * kMB},
          {NodeType::archive, kMB}, {NodeType::document, 2 * kMB}, {NodeType::other, 7 * kMB}},
         {},
         {{7, 4}, {11, 1}, {12, 2}, {13, 7}},
         {{15, 1}, {19, 1}, {20, 1}, {21, 1}}},
        {"nothing found sends no metrics", {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        AnalyticsRig analytics;
        // 42 and 7 are expected back unchanged as the two events' values; they are not derived
        // from the lists, which feed only the metrics.
        analytics.sender->trackFoundDuplicatesInfo(42, 7, c.types, c.locations);
        const auto events = analytics.events();
        // Two events are expected even when nothing was found; the fatal check also guards the
        // indexing below.
        ASSERT_EQ(events.size(), 2u) << c.name;
        const std::set<std::int64_t> dimensions = {11, 12, 19, 20, 21, 22, 30};
        EXPECT_EQ(events[0].action, "Found Duplicates Info") << c.name;
        EXPECT_EQ(events[0].label, "Total Size") << c.name;
        EXPECT_EQ(events[0].value, 42) << c.name;
        EXPECT_EQ(events[0].dimensions, dimensions) << c.name;
        EXPECT_EQ(events[0].metrics, c.sizeMetrics) << c.name;
        EXPECT_EQ(events[1].action, "Found Duplicates Info") << c.name;
        EXPECT_EQ(events[1].label, "Total Number") << c.name;
        EXPECT_EQ(events[1].value, 7) << c.name;
        EXPECT_EQ(events[1].dimensions, dimensions) << c.name;
        EXPECT_EQ(events[1].metrics, c.numberMetrics) << c.name;
        EXPECT_EQ(events[0].category, "Duplicates Monitor") << c.name;
    }
}

TEST(AnalyticsNodeLocations, AUserFolderSetToTheHomeOrTheRootClassifiesNothing) {
    struct Case {
        const char* dirs;
        std::filesystem::path relativeToHome;
        AnalyticsNodeLocation location;
    };
    // With the desktop set to the home itself, "Desktop/a" is still other, whatever its name. A
    // documents folder of "/" contains every path, yet it neither claims "a" nor hides a properly
    // set desktop. "Downloads2/a" begins with the same letters as "Downloads" but is not inside
    // it, so whole path components must match, at any depth.
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", "Desktop/a", AnalyticsNodeLocation::other},
        {"XDG_DESKTOP_DIR=\"$HOME/\"\n", "a", AnalyticsNodeLocation::other},
        {"XDG_DOCUMENTS_DIR=\"/\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "Desktop/a", AnalyticsNodeLocation::desktop},
        {"XDG_DOCUMENTS_DIR=\"/\"\n", "a", AnalyticsNodeLocation::other},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "Downloads2/a", AnalyticsNodeLocation::other},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "Downloads/x/a", AnalyticsNodeLocation::downloads},
    };
    for (const auto& c : cases) {
        xdg::TemporaryFolder root("quorin-locations");
        const auto config = xdg::Directories::underRoot(root.path()).configHome();
        // Opening an output stream does not create missing parent folders, so without this the
        // settings would silently not be written.
        std::filesystem::create_directories(config);
        // The unnamed stream closes at the end of the statement, so the text is on disk before the
        // next line.
        std::ofstream(config / "user-dirs.dirs") << c.dirs;
        // Built anew now that the settings exist; the earlier object served only to find where
        // they belong.
        const auto directories = xdg::Directories::underRoot(root.path());
        EXPECT_EQ(analyticsNodeLocation(directories.home() / c.relativeToHome, directories), c.location) << c.dirs;
    }
}

}  // namespace
