/*
 * Surveys run on a queue and end in install, which swaps in a finished, immutable snapshot;
 * questions take the current snapshot and search it without holding the lock. An object made by
 * start keeps refreshing on mount changes, one made by fixed holds the single survey it was given.
 * Until a survey succeeds there is no snapshot and the class is unknown.
 */
#include "Statistician/Sources/MountedVolumeClasses.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/fs/SystemRoots.h"

namespace quorin {

std::shared_ptr<MountedVolumeClasses> MountedVolumeClasses::start(Survey survey, dispatch::ExecutorPtr queue,
                                                                  std::shared_ptr<fs::MountChangeMonitor> monitor) {
    auto classes = std::make_shared<MountedVolumeClasses>(Key{});
    classes->survey_ = survey ? std::move(survey) : [] { return fs::surveyVolumes(fs::SystemRoots::live()); };
    classes->queue_ = queue ? std::move(queue) : dispatch::SerialQueue::create("com.tervex.statistician.volumes", dispatch::QoS::utility);
    if (monitor) {
        // The object owns this subscription, so a strong pointer in the callback would keep it
        // alive for good.
        const std::weak_ptr<MountedVolumeClasses> weak = classes;
        classes->changes_ = monitor->subscribe([weak] {
            if (auto alive = weak.lock()) alive->refresh();
        });
    }
    // Subscribed first, surveyed second: a mount change between the two still causes another
    // survey.
    classes->refresh();
    return classes;
}

std::shared_ptr<MountedVolumeClasses> MountedVolumeClasses::fixed(fs::VolumeSurvey survey) {
    auto classes = std::make_shared<MountedVolumeClasses>(Key{});
    classes->install(survey);
    return classes;
}

void MountedVolumeClasses::refresh() {
    // An object from fixed has neither, so its survey is never replaced.
    if (!queue_ || !survey_) return;
    queue_->execute([weak = weak_from_this()] {
        auto alive = weak.lock();
        if (!alive) return;
        // A failed survey keeps the last one: the mounts it knew are likelier right than none.
        if (auto survey = alive->survey_(); survey.ok()) alive->install(*survey);
    });
}

void MountedVolumeClasses::install(const fs::VolumeSurvey& survey) {
    auto made = std::make_shared<Snapshot>();
    made->mounts = survey.mounts;
    for (const auto& volume : survey.volumes) made->classByMountId[volume.mount.mountId] = volume.diskClass;
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(made);
}

std::shared_ptr<const MountedVolumeClasses::Snapshot> MountedVolumeClasses::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

bool MountedVolumeClasses::hasSurvey() const { return snapshot() != nullptr; }

std::optional<fs::DiskClass> MountedVolumeClasses::diskClassOf(const std::filesystem::path& path) const {
    // One snapshot serves both lookups, so the mount id and its class come from the same survey
    // even if a new one is installed meanwhile.
    const auto current = snapshot();
    if (!current) return std::nullopt;
    const fs::MountEntry* mount = current->mounts.mountContaining(path);
    if (!mount) return std::nullopt;
    const auto found = current->classByMountId.find(mount->mountId);
    if (found == current->classByMountId.end()) return std::nullopt;
    return found->second;
}

bool MountedVolumeClasses::isOnExternalDrive(const std::optional<std::filesystem::path>& path) const {
    // An empty optional never equals a class, so unknown gives false.
    return path && diskClassOf(*path) == fs::DiskClass::external;
}

}  // namespace quorin
