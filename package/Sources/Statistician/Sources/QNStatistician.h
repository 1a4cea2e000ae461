#pragma once
// QNStatistician: the one owner of the usage statistics for the whole process. It restores them
// from "statistics.plist" in the persistent-content folder, counts every launch, lets any part of
// the application change them through updateStatisticsWithBlock, publishes an unshared snapshot
// (`store`, observable by key) after every change, and writes the file after every change.
//
// Creation, in order: the file's URL, the analytics sender, the working store restored (or a new
// one), one update without a block (so the file exists from the first start on), and the
// observation of the application's did-finish-launching notice, whose launch update runs before
// anything the shell does at that moment. Launches in menu mode count like any other.
//
// A file that cannot be read or decoded is never overwritten: it is renamed
// "statistics.plist.corrupt-<UTC time>" with a log line and the statistics start fresh; when even
// the rename fails nothing is written this run (the statistics live in memory, and the log says
// so). What a write killed before its rename left beside the file is removed at creation.
//
// Writing: an update copies the working store, encodes it on the main thread (a few microseconds)
// and hands the bytes to a serial queue, which writes the newest snapshot it has been given (an
// fsync on the main thread could stall a frame; a burst of updates costs one write for the newest).
// Snapshots are written in order and never an older one after a newer one. At the application's
// will-terminate the newest snapshot is written at once on the main thread (waiting for a write
// under way, the one wait of the main thread here). A failed write keeps the values in memory for
// the next write and logs one line per distinct error.
//
// `store` and the working store are always distinct objects, and neither is the object an update
// block receives. Main thread only, except what is said of the queue.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include "SpecificTools/Sources/ApplicationLaunchNotice.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "SpecificTools/Sources/Notifications/UserNotificationCenter.h"
#include "StatisticianStore/Sources/StatisticianStore.h"
#include "StatisticianStore/Sources/StatisticsFile.h"
#include "platform/dispatch/Executor.h"
#include "platform/fs/SystemCalls.h"
#include "platform/kv/NotificationCenter.h"
#include "platform/kv/Object.h"

namespace quorin {

class AnalyticsTracker;
class ApplicationTermination;
class MigrationLocations;
class MountedVolumeClasses;
class StatisticianAnalyticsSender;

// What the statistician reaches outside itself; each replaceable (tests plant their own).
struct StatisticianEnvironment {
    // Whether the application is the active one (the router listener's "only while active");
    // none counts as not active.
    std::shared_ptr<ApplicationActiveSource> applicationActive;
    // The disks the mounted volumes lie on; none: a survey of the live machine, kept up to date.
    std::shared_ptr<const MountedVolumeClasses> volumes;
    // Serial; where the file is written. None: a queue of its own.
    dispatch::ExecutorPtr writeQueue;
    std::shared_ptr<const fs::SystemCalls> calls = fs::liveSystemCalls();
    // Where the did-finish notice comes from; none: the default centre.
    kv::NotificationCenter* notificationCenter = nullptr;
    // Whose will-terminate flushes the file; none: ApplicationTermination::shared().
    ApplicationTermination* termination = nullptr;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // Where log lines go; none: the application's log under "QNStatistician".
    std::function<void(const std::string&)> log;
    // The launch events' sender; none: one made on the tracker (none without a tracker).
    std::shared_ptr<StatisticianAnalyticsSender> analyticsSender;
};

class QNStatistician final : public kv::Object, public LoggingObject, public std::enable_shared_from_this<QNStatistician> {
    struct Key {};

public:
    static constexpr const char* kStoreKey = "store";
    static constexpr const char* kWriteQueueLabel = "com.tervex.statistician.file";

    using UpdateBlock = std::function<void(StatisticianStore&)>;

    using Environment = StatisticianEnvironment;

    // Creation steps 1 to 6 (above). Main thread.
    static std::shared_ptr<QNStatistician> make(const std::filesystem::path& persistentContentFolder,
                                                std::shared_ptr<AnalyticsTracker> analyticsTracker, Environment environment = {});
    QNStatistician(Key, const std::filesystem::path& persistentContentFolder, std::shared_ptr<AnalyticsTracker> analyticsTracker,
                   Environment environment);
    ~QNStatistician() override;

    // The published snapshot: replaced by a new object after every update. Never change it.
    std::shared_ptr<const StatisticianStore> store() const { return store_; }
    std::shared_ptr<const StatisticianStore> typedStore() const { return store_; }
    // The working store, what updates change and the file holds.
    std::shared_ptr<const StatisticianStore> statistics() const { return statistics_; }
    const std::filesystem::path& statisticsURL() const { return statisticsURL_; }
    const std::shared_ptr<AnalyticsTracker>& analyticsTracker() const { return analyticsTracker_; }
    const std::shared_ptr<StatisticianAnalyticsSender>& analyticsSender() const { return analyticsSender_; }

    // The one way to change the statistics: `block` (may be empty) runs at once on a fresh copy of
    // the working store, which then becomes the working store (copied again), is published (copied
    // again) and written.
    void updateStatisticsWithBlock(const UpdateBlock& block);
    // Takes over the statistics of the first of `otherEditionFiles` that reads; publishes them when
    // it does. The file is written by the next update, not here.
    bool migrateQuorin2Statistics(const std::vector<std::filesystem::path>& otherEditionFiles);
    // The same over the other installed editions' persistent-content folders, in edition order
    // (App Store, subscription store, directly distributed), this installation's own left out.
    bool migrateQuorin2Statistics(const MigrationLocations& locations);
    static std::vector<std::filesystem::path> otherEditionStatisticsFiles(const MigrationLocations& locations);

    // The launch update and the launch events, as the did-finish notice runs them.
    void countLaunch();
    // Writes the newest snapshot now, on the calling (main) thread.
    void flush();

    // Whether the application is the active one now.
    bool isApplicationActive() const;
    // Whether `path` lies on an external drive by the latest volume survey (memory only).
    bool isExternalDriveLocation(const std::optional<std::filesystem::path>& path) const;
    const std::shared_ptr<const MountedVolumeClasses>& volumes() const { return volumes_; }
    // True when a damaged file could not be set aside: nothing is written this run.
    bool isWritingSuspended() const { return writingSuspended_; }

    std::string logAuthor() const override { return "QNStatistician"; }
    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    struct Writer;

private:
    void restoreOrCreateStatistics();
    void updateStore();
    void storeStatistics();
    void trackLaunchEvents();
    void logLine(const std::string& line) const;

    const std::filesystem::path statisticsURL_;
    const std::shared_ptr<AnalyticsTracker> analyticsTracker_;
    Environment environment_;
    std::shared_ptr<StatisticianAnalyticsSender> analyticsSender_;
    std::shared_ptr<const MountedVolumeClasses> volumes_;
    std::shared_ptr<Writer> writer_;
    StatisticianStorePtr statistics_;
    StatisticianStorePtr store_;
    bool writingSuspended_ = false;
    kv::Subscription didFinishLaunching_;
    std::shared_ptr<void> terminationObservation_;
};

}  // namespace quorin
