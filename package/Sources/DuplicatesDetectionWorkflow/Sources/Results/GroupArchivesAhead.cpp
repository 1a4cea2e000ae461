#include "DuplicatesDetectionWorkflow/Sources/Results/GroupArchivesAhead.h"

#include <algorithm>
#include <vector>

#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/CoreData/TransformableAttributes.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin {

namespace {

// Groups per chunk: a few hundred copies' archives, small against the work of a whole scan.
constexpr std::size_t kGroupsPerChunk = 128;
// Chunks archived ahead of the writer: two for each worker, so a worker finding the next chunk
// still has one to archive while the writer inserts (archiving a copy costs a fraction of inserting
// and saving it), and a few megabytes held instead of the archives of the whole scan.
constexpr std::size_t kChunksAheadPerWorker = 2;

using Transformer = std::shared_ptr<const kv::ValueTransformer>;

struct GroupValues {
    std::vector<std::shared_ptr<const QNBaseNode>> nodes;
    // Empty for a group whose configurations are not written.
    DetectedSelectonConfigurations configurations;
};

Transformer groupAttributeTransformer(const objectstore::ManagedObjectContext& writer, std::string_view key) {
    const auto* coordinator = writer.persistentStoreCoordinator();
    const auto* entity = coordinator ? coordinator->model().findEntity(objectstore::entityName<QNEquivalence>()) : nullptr;
    if (!entity) return nullptr;
    auto transformer = attributeTransformer(*entity, key);
    return transformer.ok() ? *transformer : nullptr;
}

std::optional<objectstore::Bytes> transformed(const Transformer& transformer, std::string_view key, const kv::AnyValue& value) {
    if (!transformer) return std::nullopt;
    auto bytes = transformedBytes(*transformer, key, value);
    if (!bytes.ok()) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace

std::unique_ptr<GroupArchivesAhead> archiveGroupsAhead(objectstore::ManagedObjectContext& writer, const ScanningServiceResult& result) {
    const auto makeNodeEncoder = duplicateNodeCoder().detachedEncoder;
    auto nodeEncoder = makeNodeEncoder ? makeNodeEncoder(writer) : DetachedNodeEncoder();
    auto available = groupAttributeTransformer(writer, QNEquivalence::kAvailableSelectionConfigurationsKey);
    auto current = groupAttributeTransformer(writer, QNEquivalence::kCurrentSelectionConfigurationKey);
    if (!nodeEncoder && !available && !current) return nullptr;

    auto groups = std::make_shared<std::vector<GroupValues>>();
    groups->reserve(result.detectionResults.size());
    for (const auto& detected : result.detectionResults) {
        auto& values = groups->emplace_back();
        values.nodes.reserve(detected.equivalence.duplicates.size());
        for (const auto& duplicate : detected.equivalence.duplicates) values.nodes.push_back(duplicate.node);
        values.configurations = detected.selectionConfigurations;
    }
    auto archiveGroup = [groups, nodeEncoder = std::move(nodeEncoder), available = std::move(available),
                         current = std::move(current)](std::size_t group) {
        const auto& values = (*groups)[group];
        ScanningServiceDetectionResult::Archived archived;
        archived.nodes.reserve(values.nodes.size());
        for (const auto& node : values.nodes) archived.nodes.push_back(node && nodeEncoder ? nodeEncoder(*node) : std::nullopt);
        if (!values.configurations.isEmpty()) {
            // Archived as setup() hands them to the group.
            const auto shared = values.configurations.shared();
            const std::vector<archive::CodablePtr> list(shared.available.begin(), shared.available.end());
            archived.availableSelectionConfigurations = transformed(available, QNEquivalence::kAvailableSelectionConfigurationsKey, list);
            archived.currentSelectionConfiguration =
                transformed(current, QNEquivalence::kCurrentSelectionConfigurationKey, archive::CodablePtr(shared.current));
        }
        return archived;
    };
    auto& pool = dispatch::primaryBackgroundPool();
    const auto workerCount = std::max<std::size_t>(1, pool.threadCount() - 1);
    return std::make_unique<GroupArchivesAhead>(groups->size(), std::move(archiveGroup), pool.executor(), workerCount, kGroupsPerChunk,
                                                kChunksAheadPerWorker * workerCount);
}

}  // namespace quorin
