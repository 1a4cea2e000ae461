/*
 * Keeps the usage statistics on the main thread, publishes copies of them as an observable
 * property and stores them in a file from a background queue. A change edits a copy, which
 * replaces the statistics, is published, and is encoded to bytes for the Writer; a queued job then
 * writes the newest bytes. Construction must go through make, which restores the file before it
 * starts listening for launch and termination. Termination flushes on the main thread, so a
 * snapshot still waiting for its job is not lost.
 */
#include "Statistician/Sources/QNStatistician.h"

#include <cassert>

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "SpecificTools/Sources/FriendsLocator/QNFriendsLocator.h"
#include "SpecificTools/Sources/Globals.h"
#include "SpecificTools/Sources/MigrationLocations.h"
#include "SpecificTools/Sources/TargetKind.h"
#include "Statistician/Sources/MountedVolumeClasses.h"
#include "Statistician/Sources/StatisticianAnalyticsSender.h"
#include "Tools/Sources/CoreData/ApplicationTermination.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/error/EscapedText.h"
#include "platform/xdg/Directories.h"

namespace quorin {

namespace {

constexpr const char* kStoringJob = "Storing statistics";

}  // namespace

// What the queue's jobs share with the main thread: the newest snapshot handed over and what was
// written last. Only bytes cross threads, never a store.
struct QNStatistician::Writer {
    Writer(std::filesystem::path url, std::shared_ptr<const fs::SystemCalls> calls, StatisticsFile::LogSink log)
        : url(std::move(url)), calls(std::move(calls)), failures(std::move(log)) {}

    // Main thread: the newest snapshot, replacing any not written yet.
    void hand(std::shared_ptr<const archive::Bytes> bytes) {
        // Only the short latestMutex is taken here, never writeMutex, so an update on the main
        // thread does not wait for the disk.
        std::lock_guard lock(latestMutex);
        latest = std::move(bytes);
        ++latestSequence;
    }

    // Writes the newest snapshot unless it is written already. Held while writing, so two calls
    // never write at once and an older snapshot never lands after a newer one.
    void writeNewest() {
        // Lock order is writeMutex, then latestMutex, and the second is released before the disk
        // is touched.
        std::lock_guard writing(writeMutex);
        std::shared_ptr<const archive::Bytes> bytes;
        std::uint64_t sequence = 0;
        {
            std::lock_guard lock(latestMutex);
            // Sharing the pointer keeps these bytes alive if a newer snapshot replaces them during
            // the write.
            bytes = latest;
            sequence = latestSequence;
        }
        // Several updates can share one write: if snapshots 4, 5 and 6 are handed over before the
        // queue gets to run, the first job writes 6 and the other two find 6 <= 6 and return. Null
        // bytes mean nothing was ever handed over.
        if (!bytes || sequence <= writtenSequence) return;
        writtenSequence = sequence;
        // A failure leaves the flag false, so the next write tries again; the write below goes
        // ahead either way and reports its own error.
        if (!folderMade) {
            // The application makes the folder at start; one removed since is made again, privately.
            folderMade = xdg::createPrivateDirectories(url.parent_path()).ok();
        }
        auto written = StatisticsFile::write(url, *bytes, calls);
        if (!written.ok()) failures.log(written.error(), kStoringJob);
    }

    // These two never change after construction, so either thread reads them without a lock.
    const std::filesystem::path url;
    const std::shared_ptr<const fs::SystemCalls> calls;
    DistinctErrorLog failures;

    // Guards the two fields below, which the main thread sets and a writing job reads.
    std::mutex latestMutex;
    std::shared_ptr<const archive::Bytes> latest;
    // Starts equal to writtenSequence, so nothing is written until the first hand makes it 1.
    std::uint64_t latestSequence = 0;

    // Guards the two fields below and is held through the whole write.
    std::mutex writeMutex;
    std::uint64_t writtenSequence = 0;
    bool folderMade = false;
};

std::shared_ptr<QNStatistician> QNStatistician::make(const std::filesystem::path& persistentContentFolder,
                                                    std::shared_ptr<AnalyticsTracker> analyticsTracker, Environment environment) {
    assert(dispatch::MainLoop::isMainThread());
    auto statistician = std::make_shared<QNStatistician>(Key{}, persistentContentFolder, std::move(analyticsTracker), std::move(environment));
    // The order matters: the update needs the statistics that restoring sets up, and launches are
    // counted only on top of restored numbers.
    statistician->restoreOrCreateStatistics();
    // Without a block nothing changes, but the store is published and handed over for writing, so
    // a first launch gets its file at once.
    statistician->updateStatisticsWithBlock(nullptr);

    // The handlers must not keep the statistician alive through observations that it holds itself.
    const std::weak_ptr<QNStatistician> weak = statistician;
    auto* center = statistician->environment_.notificationCenter ? statistician->environment_.notificationCenter
                                                                 : &kv::NotificationCenter::defaultCenter();
    statistician->didFinishLaunching_ = center->addObserver(kApplicationDidFinishLaunchingNotification, nullptr, [weak](const kv::Notification&) {
        if (auto self = weak.lock()) self->countLaunch();
    });
    auto* termination = statistician->environment_.termination ? statistician->environment_.termination : &ApplicationTermination::shared();
    // Runs what the queue may not get to before the process ends.
    statistician->terminationObservation_ = termination->observe([weak] {
        if (auto self = weak.lock()) self->flush();
    });
    return statistician;
}

QNStatistician::QNStatistician(Key, const std::filesystem::path& persistentContentFolder, std::shared_ptr<AnalyticsTracker> analyticsTracker,
                               Environment environment)
    : statisticsURL_(persistentContentFolder / StatisticsFile::kFileName),
      analyticsTracker_(std::move(analyticsTracker)),
      environment_(std::move(environment)) {
    analyticsSender_ = environment_.analyticsSender;
    // With neither a sender nor a tracker this stays null, and launch events are then not sent.
    if (!analyticsSender_ && analyticsTracker_) analyticsSender_ = std::make_shared<StatisticianAnalyticsSender>(analyticsTracker_);
    // The default begins a survey in the background, so external drives are unknown for a moment
    // after construction.
    volumes_ = environment_.volumes ? environment_.volumes : MountedVolumeClasses::start();
    if (!environment_.writeQueue) environment_.writeQueue = dispatch::SerialQueue::create(kWriteQueueLabel, dispatch::QoS::utility);
    if (!environment_.calls) environment_.calls = fs::liveSystemCalls();
    auto log = environment_.log;
    if (!log) log = [](const std::string& line) { Logger::instance().log(line, std::string_view("QNStatistician")); };
    environment_.log = log;
    // Made last because it takes the system calls and the log, whose defaults are filled in above.
    writer_ = std::make_shared<Writer>(statisticsURL_, environment_.calls, std::move(log));
}

QNStatistician::~QNStatistician() = default;

const kv::PropertyTable& QNStatistician::table() {
    static const auto t = kv::PropertyTableBuilder<QNStatistician>()
                              .computed<StatisticianStorePtr>(kStoreKey, [](const QNStatistician& s) { return s.store_; })
                              .build();
    return t;
}

void QNStatistician::logLine(const std::string& line) const { environment_.log(line); }

void QNStatistician::restoreOrCreateStatistics() {
    StatisticsFile::removeLeftoverTemporaries(statisticsURL_);
    auto reading = StatisticsFile::read(statisticsURL_, [this](const std::string& line) { logLine(line); });
    switch (reading.status) {
        case StatisticsFile::Reading::Status::restored:
            statistics_ = std::move(reading.store);
            break;
        case StatisticsFile::Reading::Status::missing:
            statistics_ = StatisticianStore::make();
            break;
        // The damaged file is moved away before anything is written, since make stores the fresh
        // statistics straight after this and would replace it.
        case StatisticsFile::Reading::Status::damaged: {
            logLine("The statistics file cannot be read: " + describe(*reading.error));
            auto aside = StatisticsFile::setAsideDamaged(statisticsURL_, environment_.now(), environment_.calls);
            if (aside.ok()) {
                logLine("The damaged statistics file was set aside as " + escapePath(*aside) + "; the statistics start afresh");
            } else {
                // The damaged file is still in its place. With this set, storeStatistics hands
                // nothing to the writer, so neither a queued job nor flush can overwrite it.
                writingSuspended_ = true;
                logLine("The damaged statistics file could not be set aside (" + describe(aside.error()) +
                        "); the statistics are kept in memory and not written until the next launch");
            }
            statistics_ = StatisticianStore::make();
            break;
        }
    }
    // Set directly, not through assign: this runs inside make, before anyone can observe the
    // object.
    store_ = statistics_->copyStore();
}

void QNStatistician::updateStatisticsWithBlock(const UpdateBlock& block) {
    assert(dispatch::MainLoop::isMainThread());
    // The block works on a copy, so one that throws leaves the statistics as they were. An update
    // made from inside the block would be lost, because the outer copy was taken earlier and is
    // installed last.
    auto copy = statistics_->copyStore();
    if (block) block(*copy);
    // The block's object is never kept: a caller that held on to it changes nothing.
    statistics_ = copy->copyStore();
    updateStore();
}

void QNStatistician::updateStore() {
    // Observers get a copy of their own, so changing the published store does not touch the
    // statistics.
    assign(kStoreKey, store_, statistics_->copyStore());
    storeStatistics();
}

void QNStatistician::storeStatistics() {
    if (writingSuspended_) return;
    // Encoding happens here on the main thread because the store itself must not be read from the
    // queue. If it fails, nothing is handed over and the file keeps its earlier contents.
    auto bytes = StatisticsFile::encode(*statistics_);
    if (!bytes.ok()) {
        writer_->failures.log(bytes.error(), kStoringJob);
        return;
    }
    writer_->hand(std::make_shared<const archive::Bytes>(std::move(*bytes)));
    // The job holds the writer and not this object, so a write already queued still completes
    // after the statistician is gone.
    environment_.writeQueue->execute([writer = writer_] { writer->writeNewest(); });
}

void QNStatistician::flush() {
    assert(dispatch::MainLoop::isMainThread());
    // Waits for a write in progress, then writes anything newer itself; jobs still queued find
    // nothing left to do.
    writer_->writeNewest();
}

bool QNStatistician::migrateQuorin2Statistics(const std::vector<std::filesystem::path>& otherEditionFiles) {
    assert(dispatch::MainLoop::isMainThread());
    // When the store reports that nothing was migrated, the published store stays as it is and
    // observers are not told of a change.
    if (!statistics_->migrateFromQ2(otherEditionFiles)) return false;
    assign(kStoreKey, store_, statistics_->copyStore());
    return true;
}

bool QNStatistician::migrateQuorin2Statistics(const MigrationLocations& locations) {
    return migrateQuorin2Statistics(otherEditionStatisticsFiles(locations));
}

// Only puts the paths together; whether a file exists at any of them is not checked here.
std::vector<std::filesystem::path> QNStatistician::otherEditionStatisticsFiles(const MigrationLocations& locations) {
    std::vector<std::filesystem::path> files;
    for (const auto& edition : TargetKind::current().findOtherInstalledTargets()) {
        const auto bundleID = edition.bundleID();
        // An edition whose folders are this installation's own has nothing to give.
        if (bundleID == Globals::baseIdentifier()) continue;
        files.push_back(locations.persistentContentFolder(bundleID) / StatisticsFile::kFileName);
    }
    return files;
}

void QNStatistician::countLaunch() {
    // One block for the count and all the flags, so a launch is published once and stored once.
    updateStatisticsWithBlock([](StatisticianStore& statistics) {
        statistics.setSelectLocationScreenViewed(true);
        statistics.setNumberOfLaunches(saturatingAdd(statistics.numberOfLaunches(), 1));
        // Only a flag still false is asked about: a product found once stays counted.
        if (!statistics.vantorelloUsed()) statistics.setVantorelloUsed(QNFriendsLocator::isVantorelloInstalled());
        if (!statistics.quorinUsed()) statistics.setQuorinUsed(QNFriendsLocator::isQuorin1Installed());
        if (!statistics.bremoraUsed()) statistics.setBremoraUsed(QNFriendsLocator::isBremoraInstalled());
        if (!statistics.silvaneUsed()) statistics.setSilvaneUsed(QNFriendsLocator::isSilvaneInstalled());
    });
    // Comes after the update, so the reported number includes this launch: 4 stored before means 5
    // sent.
    trackLaunchEvents();
}

void QNStatistician::trackLaunchEvents() {
    const auto launches = statistics_->numberOfLaunches();
    CustomDimensionsHolder::setLaunchCount(launches);
    // Finished scans plus one gives the number of the scan that would come next: 3 finished makes
    // 4, none makes 1. Cleans work the same way, while the launch count needs no addition because
    // countLaunch has already made it.
    CustomDimensionsHolder::setScanCount(saturatingAdd(statistics_->numberOfFinishedScans(), 1));
    CustomDimensionsHolder::setCleanCount(saturatingAdd(statistics_->numberOfFinishedCleans(), 1));
    // The dimensions above are set even when there is no sender.
    if (!analyticsSender_) return;
    analyticsSender_->trackNumberOfLaunches(launches);
    analyticsSender_->trackLaunch(launches);
}

bool QNStatistician::isApplicationActive() const {
    // Without a source the application counts as inactive.
    return environment_.applicationActive && environment_.applicationActive->isApplicationActive();
}

bool QNStatistician::isExternalDriveLocation(const std::optional<std::filesystem::path>& path) const {
    // Also false for no path, and for any path until the first survey is in.
    return volumes_ && volumes_->isOnExternalDrive(path);
}

}  // namespace quorin
