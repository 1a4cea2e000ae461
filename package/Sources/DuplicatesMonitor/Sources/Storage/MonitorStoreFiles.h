#pragma once
// The monitor store's files in the persistent-content folder: "monitor.db" and the files SQLite
// keeps beside it ("-wal", "-shm", "-journal"). The one place their names are spelt, for the store
// and for the reset after repeated crashes inside monitor work.
//
// A store that is reset is set aside, never deleted: the monitored folders live only in it. Its
// side files go with it, all of them or none, since a log left beside a new store at that name
// would be replayed into it. Only the newest set-aside copy is kept, so crashes over and over do
// not fill the disk.

#include <filesystem>
#include <optional>

#include "DuplicatesDetectionWorkflow/Sources/Session/DetectionSessionSetup.h"
#include "platform/error/Result.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

namespace quorin {

class MonitorStoreFiles {
public:
    static constexpr const char* kStoreName = DuplicatesDetectionSpec::kReviewStateDBName;
    static constexpr auto kSideFileSuffixes = objectstore::PersistentStoreCoordinator::kSideFileSuffixes;

    static std::filesystem::path storeURL(const std::filesystem::path& folder) { return folder / kStoreName; }

    // Moves the store in `folder` and whichever of its side files exist aside together, as
    // "monitor.db.damaged-<UTC time>" with the same endings, then removes the copies set aside
    // before (a copy that cannot be removed stays). Answers the new path of the main file; none
    // when none of the files was there. Connections of this process to the store are closed
    // first. On failure nothing was moved and the earlier copies are kept.
    static Result<std::optional<std::filesystem::path>> setAside(const std::filesystem::path& folder);
};

}  // namespace quorin
