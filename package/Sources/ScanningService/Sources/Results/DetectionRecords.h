#pragma once
// The groups a scan found, as the scanning service hands them to the detection workflow
// (ScanningService::Duplicate, ::Equivalence, ::DetectionResult). Plain values; the nodes are the
// storable nodes of the copies, shared and never changed after the scan.

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileServices/Sources/Autoselection/DetectedSelectonConfigurations.h"
#include "FileServices/Sources/Differences/DuplicateDifferences.h"
#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"
#include "FileServices/Sources/Equivalence/EquivalenceKind.h"
#include "platform/archive/Archive.h"
#include "platform/error/Result.h"
#include "platform/objectstore/Value.h"

namespace quorin {

class QNEquivalence;
namespace objectstore {
class ManagedObjectContext;
}

struct ScanningServiceDuplicate {
    std::int64_t identifier = 0;  // unique within one scan, counted from 1
    QNBaseNodePtr node;
    EquivalenceKind equivalenceKind;
    // Equal for entries that are one file on disk (hard links); none without a resource
    // identifier. Compares entries of one scan only; never stored.
    std::optional<std::int64_t> hardlinkedGroupID;
};

struct ScanningServiceEquivalence {
    EquivalenceKind equivalenceKind;
    std::vector<ScanningServiceDuplicate> duplicates;  // in the candidate group's member order
};

struct ScanningServiceDetectionResult {
    ScanningServiceEquivalence equivalence;
    EquivalenceDifferencesInfo equivalenceDifferences;
    // In duplicate order, as the auto-selector marked them.
    std::vector<std::shared_ptr<DuplicateDifferences>> duplicateDifferences;
    DetectedSelectonConfigurations selectionConfigurations;

    // Inserts the group and its copies into the context (on its queue) and returns the group; the
    // caller saves. Needs at least one copy, and differences for each.
    // A node that cannot be archived fails the call; what was inserted before stays in the context
    // for the caller to roll back. Archives made elsewhere (see below) are stored as they are;
    // whatever has none is archived here.
    struct Archived {
        // By copy: what the registered coder's detached encoder made of its node for this context.
        std::vector<std::optional<objectstore::Bytes>> nodes;
        // What the group's attributes' transformers made of the available list and the current configuration.
        std::optional<objectstore::Bytes> availableSelectionConfigurations;
        std::optional<objectstore::Bytes> currentSelectionConfiguration;
    };
    Result<std::shared_ptr<QNEquivalence>> buildModelOfDetectionResult(objectstore::ManagedObjectContext& context,
                                                                       Archived archived = {}) const;
};

// Which file on disk a copy is. Hard links of one file share the key: the node's file resource
// identifier, the (device, inode) bytes themselves, so no two files can ever collide. A copy
// without one counts as a file of its own, keyed by its identifier (unique within a scan).
using HardlinkKey = std::variant<archive::Bytes, std::int64_t>;
HardlinkKey hardlinkKey(const ScanningServiceDuplicate& duplicate);

}  // namespace quorin
