/*
 * Builds a statistician from an Environment wired to the rig's own members, so a test steers it by
 * changing those members and then reads back what they recorded. The notification centre and the
 * termination go in as raw pointers, and the clock and the log capture the rig itself, so the rig
 * has to outlive whatever keeps that environment. The friends workspace takes another path: it is
 * installed in the process-wide locator, so two rigs alive at once would displace each other's.
 */
#pragma once
// A statistician over a temporary folder with every collaborator of its own: a write queue the test
// runs by hand, a notification centre and a termination of its own, an activity switch, a sender
// that records the launch events, a friends workspace that records what it is asked, and a log
// that keeps its lines.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "SpecificTools/Sources/FriendsLocator/QNFriendsLocator.h"
#include "Statistician/Sources/MountedVolumeClasses.h"
#include "Statistician/Sources/QNStatistician.h"
#include "Statistician/Sources/StatisticianAnalyticsSender.h"
#include "StatisticianStore/tests/StatisticsFixtures.h"
#include "Tools/Sources/CoreData/ApplicationTermination.h"
#include "platform/dispatch/tests/ManualExecutor.h"
#include "platform/xdg/TemporaryFolder.h"

namespace statisticiantest {

using namespace statisticstest;

class SwitchedActive final : public ApplicationActiveSource {
public:
    bool isApplicationActive() const override { return active; }
    bool active = true;
};

// Keeps the events instead of sending them.
class RecordingStatisticianSender final : public StatisticianAnalyticsSender {
public:
    // Holds only the indexes of the custom dimensions. Their values, the metrics and the numeric
    // argument are dropped, so a test can check which dimensions were sent but not what they held.
    struct Event {
        std::string action;
        std::optional<std::string> label;
        std::set<std::int64_t> dimensions;
    };
    explicit RecordingStatisticianSender(std::shared_ptr<AnalyticsTracker> tracker) : StatisticianAnalyticsSender(std::move(tracker)) {}
    void trackEvent(const std::string& action, const std::optional<std::string>& label, std::optional<std::int64_t>,
                    const CustomDimensions& customDimensions, const CustomMetrics&) override {
        Event event{action, label, {}};
        for (const auto& [index, value] : customDimensions) event.dimensions.insert(index);
        events.push_back(std::move(event));
    }
    std::vector<Event> events;
};

// Installed applications by bundle identifier, with every question kept.
class RecordingWorkspace final : public ApplicationWorkspace {
public:
    std::optional<std::filesystem::path> urlForApplication(std::string_view bundleIdentifier) const override {
        std::lock_guard lock(mutex);
        // Noted before the lookup, so questions about applications that are not installed are kept
        // too.
        asked.emplace_back(bundleIdentifier);
        if (installed.count(std::string(bundleIdentifier)) == 0) return std::nullopt;
        // A made-up path that needs no file on disk: an installed "a.b" gives
        // /usr/share/applications/a.b.desktop.
        return std::filesystem::path("/usr/share/applications") / (std::string(bundleIdentifier) + ".desktop");
    }
    // Tests fill this directly, without the lock that urlForApplication takes, so fill it before
    // another thread can ask.
    std::set<std::string> installed;
    mutable std::vector<std::string> asked;
    mutable std::mutex mutex;
};

// Gives 0 when stat fails, so two missing files compare equal; check for a non-zero number before
// reading equality as "the same file".
inline ino_t inodeOf(const std::filesystem::path& file) {
    struct stat facts {};
    return ::stat(file.c_str(), &facts) == 0 ? facts.st_ino : 0;
}

struct StatisticianRig {
    xdg::TemporaryFolder folder{"statistician"};
    std::shared_ptr<dispatch::testing::ManualExecutor> queue = std::make_shared<dispatch::testing::ManualExecutor>();
    kv::NotificationCenter center;
    ApplicationTermination termination;
    std::shared_ptr<SwitchedActive> active = std::make_shared<SwitchedActive>();
    quorin::testing::TrackerRig trackerRig{quorin::testing::TestConfiguration::get(QUrl("https://collect.example.net/collect"))};
    // Has to stay below trackerRig: members are initialised in declaration order and this one
    // reads the rig's tracker.
    std::shared_ptr<RecordingStatisticianSender> sender = std::make_shared<RecordingStatisticianSender>(trackerRig.tracker);
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<const MountedVolumeClasses> volumes = MountedVolumeClasses::fixed({});
    std::shared_ptr<const fs::SystemCalls> calls = fs::liveSystemCalls();
    QDateTime now = QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7), Qt::UTC);
    std::mutex logMutex;
    std::vector<std::string> logged;

    StatisticianRig() { QNFriendsLocator::sharedLocator().setWorkspace(workspace); }
    // Without this the shared locator would go on holding this rig's workspace in later tests.
    ~StatisticianRig() { QNFriendsLocator::sharedLocator().setWorkspace(nullptr); }

    std::filesystem::path file() const { return folder.path() / StatisticsFile::kFileName; }

    QNStatistician::Environment environment() {
        QNStatistician::Environment made;
        made.applicationActive = active;
        made.volumes = volumes;
        made.writeQueue = queue;
        made.calls = calls;
        made.notificationCenter = &center;
        made.termination = &termination;
        // Reads the member at each call, so assigning now moves the time for a statistician that
        // is already running.
        made.now = [this] { return now; };
        made.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logged.push_back(line);
        };
        made.analyticsSender = sender;
        return made;
    }
    // Each call makes another statistician over the same folder, queue and centre, so a second
    // start can stand for a relaunch.
    std::shared_ptr<QNStatistician> start() { return QNStatistician::make(folder.path(), nullptr, environment()); }
    void finishLaunching() { center.post(kApplicationDidFinishLaunchingNotification, nullptr); }
    // Returns a copy made under the lock, as the log callback may append from another thread.
    std::vector<std::string> logLines() {
        std::lock_guard lock(logMutex);
        return logged;
    }
    // The store in the file now.
    StatisticianStorePtr stored() const { return StatisticianStore::makeWithContentsOf(file()); }
};

}  // namespace statisticiantest
