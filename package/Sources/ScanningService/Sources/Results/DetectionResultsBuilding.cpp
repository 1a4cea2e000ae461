#include "ScanningService/Sources/Results/DetectionResultsBuilding.h"

#include "EquivalenceAccumulation/Sources/Accumulation/CandidateBridges.h"
#include "FileServices/Sources/Autoselection/Autoselector.h"
#include "FileServices/Sources/Differences/DifferencesDetection.h"
#include "FileServices/Sources/ResultsStore/StoredNodeFacts.h"
#include "ScanningService/Sources/Results/ConcurrentChunks.h"
#include "ScanningService/Sources/Results/SizeThresholdFiltering.h"

namespace quorin {

namespace {

// Groups per chunk: enough that making a chunk's auto-selector costs little, few enough that the
// threads share the groups evenly.
constexpr std::size_t kDetectionChunkSize = 256;

}  // namespace

StorableMembers storableMembers(const EquivalenceCandidateBridge& candidate, const ScanRules& scanRules) {
    const auto members = candidate.filterDuplicates([&](const DuplicateCandidateBridgePtr& member) {
        return member->isModelingIntoDuplicateAllowed(scanRules, candidate.claimer());
    });
    StorableMembers storable;
    storable.reserve(members.size());
    for (const auto& member : members) {
        if (auto node = member->buildStorableNode()) storable.emplace_back(member, std::move(node));
    }
    return storable;
}

std::optional<ScanningServiceEquivalence> buildEquivalence(EquivalenceKind kind, StorableMembers storable,
                                                           std::int64_t& identifierCounter) {
    if (storable.size() < 2) return std::nullopt;
    ScanningServiceEquivalence equivalence{kind, {}};
    // Sized once: the copies stay in the result for as long as it is shown, and growing by
    // doubling left up to half of each large group's list unused.
    equivalence.duplicates.reserve(storable.size());
    for (auto& [member, node] : storable) {
        const auto& resourceID = member->node()->attributes().fileResourceID();
        std::optional<std::int64_t> hardlinkedGroupID;
        if (resourceID) {
            hardlinkedGroupID = static_cast<std::int64_t>(
                std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(resourceID->data()), resourceID->size())));
        }
        equivalence.duplicates.push_back(ScanningServiceDuplicate{++identifierCounter, std::move(node), kind, hardlinkedGroupID});
    }
    return equivalence;
}

std::optional<ScanningServiceEquivalence> buildEquivalence(const EquivalenceCandidateBridge& candidate, const ScanRules& scanRules,
                                                           std::int64_t& identifierCounter) {
    return buildEquivalence(candidate.equivalenceKind(), storableMembers(candidate, scanRules), identifierCounter);
}

ScanningServiceDetectionResult detectionResult(ScanningServiceEquivalence equivalence, Autoselector& autoselector) {
    // Each list holds one entry per copy: sized once, and the kept one exactly (the differences stay
    // in the result for as long as it is shown).
    const auto copies = equivalence.duplicates.size();
    std::vector<NodeDifferencesInfoPtr> differencesInfos;
    differencesInfos.reserve(copies);
    std::vector<std::shared_ptr<const DuplicateNodeFacts>> facts;
    facts.reserve(copies);
    for (const auto& duplicate : equivalence.duplicates) {
        facts.push_back(nodeFacts(duplicate.node));
        differencesInfos.push_back(std::make_shared<NodeDifferencesInfo>(duplicate.identifier, facts.back(),
                                                                         duplicate.equivalenceKind, std::nullopt));
    }
    auto equivalenceDifferences = detectDifferenceInNodeInfos(differencesInfos);
    std::vector<std::shared_ptr<DuplicateDifferences>> duplicateDifferences;
    duplicateDifferences.reserve(copies);
    Autoselector::Infos autoselectionInfos;
    autoselectionInfos.reserve(copies);
    for (std::size_t i = 0; i < copies; ++i) {
        const auto& duplicate = equivalence.duplicates[i];
        // The infos end with this call: their differences are handed on, not copied.
        duplicateDifferences.push_back(std::make_shared<DuplicateDifferences>(std::move(differencesInfos[i]->differences)));
        autoselectionInfos.push_back(std::make_shared<NodeAutoselectionInfo>(duplicate.identifier, facts[i],
                                                                             duplicate.equivalenceKind, duplicateDifferences.back()));
    }
    auto selectionConfigurations = autoselector.detectSelectionConfigurations(autoselectionInfos, equivalenceDifferences);
    return ScanningServiceDetectionResult{std::move(equivalence), std::move(equivalenceDifferences),
                                          std::move(duplicateDifferences), std::move(selectionConfigurations)};
}

ScanningServiceResult buildScanningServiceResult(std::vector<ScanningServiceEquivalence> equivalences,
                                                 std::vector<std::shared_ptr<const QNDirectoryNode>> mediaLibraries,
                                                 const ExtendedScanRules& scanRules,
                                                 const ExtendedAutoselectionRules& autoselectionRules,
                                                 std::shared_ptr<const TZURLResolver> resolver,
                                                 std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage,
                                                 ScannedNodesStatistic scannedNodes, DetectionConcurrency concurrency) {
    std::int64_t threshold = 0;
    bool keepWholeGroups = false;
    if (!equivalences.empty()) {
        const auto& option = scanRules.sizeThresholdOption()->boxed();
        keepWholeGroups = option.isAutomatic();
        threshold = keepWholeGroups ? automaticSizeThreshold(equivalences, scanRules) : option.size();
    }
    ScanningServiceResult result;
    {
        auto kept = filterEquivalences(std::move(equivalences), threshold, keepWholeGroups);
        result.detectionResults.reserve(kept.size());
        for (auto& equivalence : kept) result.detectionResults.push_back({std::move(equivalence), {}, {}, {}});
    }
    // Groups are independent: chunks of them run at once, each with an auto-selector of its own
    // (one serves one thread at a time), and each group's result replaces it in its place, so the
    // order stays and the results are never held twice.
    auto& detected = result.detectionResults;
    const std::size_t helpers = concurrency.executor ? concurrency.width - std::min<std::size_t>(concurrency.width, 1) : 0;
    forEachChunk({detected.size(), kDetectionChunkSize, helpers, concurrency.executor}, [&](std::size_t begin, std::size_t end) {
        Autoselector autoselector(resolver, autoselectionRules);
        for (std::size_t i = begin; i < end; ++i) detected[i] = detectionResult(std::move(detected[i].equivalence), autoselector);
    });
    result.mediaLibraries = std::move(mediaLibraries);
    result.usedSizeThreshold = threshold;
    result.scannedNodesCount = scannedNodes.count;
    result.scannedNodesSize = scannedNodes.size;
    result.keepDuplicatesSmallerThenThresholdIfEquivalenceFits = keepWholeGroups;
    result.equivalenceCandidatesStorage = std::move(equivalenceCandidatesStorage);
    return result;
}

}  // namespace quorin
