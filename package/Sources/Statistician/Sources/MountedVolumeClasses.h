#pragma once
// Which kind of disk each mounted volume lies on, kept from a survey of the machine taken off the
// main thread (at start and after every change of the mount table) so that a question on the main
// thread only looks at memory: a dead network mount can never freeze the window.
//
// A path's volume is the mount whose mount point is its longest whole-component prefix ("/media/usb2"
// is not below "/media/usb"), found lexically: nothing is stat'ed or resolved. Before the first
// survey, and for a path no mount holds, the class is unknown.
//
// Questions come from any thread; the survey is replaced under a lock held only for the swap.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/dispatch/Executor.h"
#include "platform/fs/MountChangeMonitor.h"
#include "platform/fs/VolumeSurvey.h"

namespace quorin {

class MountedVolumeClasses : public std::enable_shared_from_this<MountedVolumeClasses> {
    struct Key {};

public:
    using Survey = std::function<Result<fs::VolumeSurvey>()>;

    // Surveys on `queue` (a background queue of its own when null) now, and again after each change
    // `monitor` reports (none: the first survey stands). `survey` is the live machine's unless given.
    static std::shared_ptr<MountedVolumeClasses> start(Survey survey = {}, dispatch::ExecutorPtr queue = nullptr,
                                                       std::shared_ptr<fs::MountChangeMonitor> monitor = fs::MountChangeMonitor::shared());
    // One survey, kept as it is.
    static std::shared_ptr<MountedVolumeClasses> fixed(fs::VolumeSurvey survey);

    explicit MountedVolumeClasses(Key) {}

    // The class of the volume holding `path` by the latest survey; none while unknown.
    std::optional<fs::DiskClass> diskClassOf(const std::filesystem::path& path) const;
    // True only for a path on an external drive; none, unknown and every other class are false.
    bool isOnExternalDrive(const std::optional<std::filesystem::path>& path) const;
    // Whether a survey has been taken.
    bool hasSurvey() const;

    // Takes a new survey on the queue.
    void refresh();

private:
    struct Snapshot {
        fs::MountTable mounts;
        std::unordered_map<int, fs::DiskClass> classByMountId;
    };
    void install(const fs::VolumeSurvey& survey);
    std::shared_ptr<const Snapshot> snapshot() const;

    Survey survey_;
    dispatch::ExecutorPtr queue_;
    fs::MountChangeMonitor::Subscription changes_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Snapshot> snapshot_;
};

}  // namespace quorin
