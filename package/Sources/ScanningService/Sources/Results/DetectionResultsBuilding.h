#pragma once
// From a scan's equivalences to its result: the threshold is settled (the scan rules' fixed size,
// or the automatic one computed over every copy found), applied with the hard-link test, and each
// remaining group gets its differences and automatic selection from an auto-selector.
//
// Runs once per scan, on the scan's work executor.

#include <cstdint>
#include <memory>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/CandidateBridges.h"
#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "ScanningService/Sources/Results/ScanningServiceResult.h"
#include "Tools/Sources/TZURLResolver.h"
#include "platform/dispatch/Executor.h"

namespace quorin {

class Autoselector;

struct ScannedNodesStatistic {
    std::int64_t count = 0;
    std::int64_t size = 0;
};

// The candidate group as an equivalence: the members that may still become stored duplicates
// under the group's claim, numbered on from the scan's counter. None when fewer than two remain;
// the counter is then left as it was.
std::optional<ScanningServiceEquivalence> buildEquivalence(const EquivalenceCandidateBridge& candidate, const ScanRules& scanRules,
                                                           std::int64_t& identifierCounter);

// The same in two steps, so the first may run for several groups at once (it only reads the
// finished groups and fetches facts of their nodes) while the numbering stays in group order:
// the members that may become stored duplicates, with their storable nodes, in member order;
using StorableMembers = std::vector<std::pair<DuplicateCandidateBridgePtr, QNBaseNodePtr>>;
StorableMembers storableMembers(const EquivalenceCandidateBridge& candidate, const ScanRules& scanRules);
// and those members numbered as a group of the kind.
std::optional<ScanningServiceEquivalence> buildEquivalence(EquivalenceKind kind, StorableMembers storable,
                                                           std::int64_t& identifierCounter);

// Where the differences and automatic selection of the groups may run besides the calling
// thread: up to width - 1 helper tasks on the executor. None: all on the calling thread.
struct DetectionConcurrency {
    dispatch::ExecutorPtr executor;
    std::size_t width = 1;
};

ScanningServiceResult buildScanningServiceResult(std::vector<ScanningServiceEquivalence> equivalences,
                                                 std::vector<std::shared_ptr<const QNDirectoryNode>> mediaLibraries,
                                                 const ExtendedScanRules& scanRules,
                                                 const ExtendedAutoselectionRules& autoselectionRules,
                                                 std::shared_ptr<const TZURLResolver> resolver,
                                                 std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage,
                                                 ScannedNodesStatistic scannedNodes, DetectionConcurrency concurrency = {});

// The group's differences and automatic selection.
ScanningServiceDetectionResult detectionResult(ScanningServiceEquivalence equivalence, Autoselector& autoselector);

}  // namespace quorin
