#pragma once
// The working records of a clean and of a put back, made from the results store on the queue of
// the task's context.
//
// A clean takes the copies marked with its clean ID that have no note or a failure note (a run
// again with the same ID picks up what is not removed yet). Copies whose note data does not decode
// are left alone, and so are copies without a node or a URL. Each item gets the identity the scan
// saw, the group's kept copies and its link target.
//
// Link targets are worked out once per group: the group's copies that stay (not selected, not
// removed by an earlier clean), are not hard-linked (one link only on disk when scanned, and not
// the copy an earlier clean linked a removed one to), are regular files of a kind and group that
// allow hard links, and are plain files (not library items); grouped by their volume's mount point
// and device, since a link is only possible within one file system. The target of a (mount,
// device) is the group's original when it is a candidate there, else the first candidate there.
//
// A put back takes the requested copies whose note is a success note (a failed put back's note is
// one).
//
// A failing fetch fails the whole call: it is logged and returned, never an empty list.
// Cost: one fetch with the groups prefetched, then O(copies) with each group worked out once; the
// mount points come from one reading of the mount table (or the lookup given).

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CleaningService/Sources/Model/CleaningItem.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "platform/error/Result.h"

namespace quorin {

namespace objectstore {
class ManagedObjectContext;
}
class QNEquivalence;

using VolumeLookup = CleaningRules::VolumeLookup;

// The mount point of each file as the table says, looked up once per folder: the copies of a clean
// share few folders, and a lookup walks up the path one component at a time. A file that is itself
// a mount point (a bind-mounted file) is its own volume. Not thread-safe: one per fetch.
VolumeLookup volumeLookupByFolder(std::shared_ptr<const fs::MountTable> mounts);

// `volumeOf` gives a file's mount point; none reads the running system's mount table once.
Result<std::vector<CleaningItemPtr>> fetchCleaningItems(std::int64_t cleanID, objectstore::ManagedObjectContext& context,
                                                        VolumeLookup volumeOf = {});
Result<std::vector<RevertingItemPtr>> fetchRevertingItems(const std::vector<objectstore::ObjectID>& duplicateIDs,
                                                          objectstore::ManagedObjectContext& context);

// The link targets of one group, by (mount point, device), and the copies that stay.
struct GroupKeptCopies {
    struct VolumeKey {
        std::string volume;  // the mount point's path bytes: compared as bytes, not by components
        std::uint64_t device = 0;
        friend bool operator<(const VolumeKey& a, const VolumeKey& b) {
            return a.device != b.device ? a.device < b.device : a.volume < b.volume;
        }
    };
    std::map<VolumeKey, KeptCopy> linkTargets;
    std::vector<KeptCopy> keptCopies;

    // The target for a copy on that mount and device; none when there is none.
    std::optional<KeptCopy> linkTarget(const QNBaseNode& node, const VolumeLookup& volumeOf) const;
};
GroupKeptCopies hardLinkOriginalsByVolume(QNEquivalence& equivalence, const VolumeLookup& volumeOf);

}  // namespace quorin
