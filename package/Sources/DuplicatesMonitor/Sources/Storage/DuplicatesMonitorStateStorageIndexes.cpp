// The monitor store's indexes: its groups by match criterion, its copies by path, the last
// identifier, and the nodes of the findings decoded ahead.

#include <algorithm>

#include "DuplicatesMonitor/Sources/Candidates/StoredCandidateInfos.h"
#include "DuplicatesMonitor/Sources/Storage/DuplicatesMonitorStateStorage.h"
#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "SpecificTools/Sources/PathsCollisionsChecker.h"

namespace quorin {

namespace {

// Without decoding the node when its stored facts hold the path.
std::optional<std::string> pathOf(QNDuplicate& duplicate, const NodeFactsCheck& check) {
    if (auto path = duplicate.storedNodePath(check)) return path;
    if (auto node = duplicate.node()) return node->location().path();
    return std::nullopt;
}

}  // namespace

std::vector<std::shared_ptr<QNEquivalence>> DuplicatesMonitorStateStorage::storedGroups() const {
    // Each with its members: the members of many groups are read in one query, where reading the
    // state's groups and then each group's members asks once per group.
    objectstore::FetchRequest request;
    request.relationshipKeyPathsForPrefetching = {QNEquivalence::kDuplicatesKey};
    auto groups = context_->fetch<QNEquivalence>(request);
    if (!groups) {
        logError(groups.error());  // read as a store without groups
        return {};
    }
    std::erase_if(*groups, [&](const auto& group) { return !group || group->duplicatesMonitorState() != managedState_; });
    // In the order they were stored, so that "later" means the same at every opening.
    std::stable_sort(groups->begin(), groups->end(), [](const auto& a, const auto& b) { return a->objectID().pk() < b->objectID().pk(); });
    return std::move(*groups);
}

void DuplicatesMonitorStateStorage::rebuildEquivalenceIndex() { rebuildEquivalenceIndex(storedGroups()); }
void DuplicatesMonitorStateStorage::rebuildDuplicatesByPath() { rebuildDuplicatesByPath(storedGroups()); }
void DuplicatesMonitorStateStorage::restoreLastIdentifier() { restoreLastIdentifier(storedGroups()); }

void DuplicatesMonitorStateStorage::rebuildEquivalenceIndex(const std::vector<std::shared_ptr<QNEquivalence>>& groups) {
    requireOnPrivateQueue("rebuildEquivalenceIndex");
    equivalenceByCriterion_.clear();
    for (const auto& group : groups) {
        const auto members = group->duplicates();
        if (members.empty()) continue;
        // A later group of the same criterion takes the place of an earlier one.
        if (auto criterion = StoredDuplicateCandidateInfo(members.front()).matchCriterion()) equivalenceByCriterion_.insert_or_assign(*criterion, group);
    }
}

void DuplicatesMonitorStateStorage::rebuildDuplicatesByPath(const std::vector<std::shared_ptr<QNEquivalence>>& groups) {
    requireOnPrivateQueue("rebuildDuplicatesByPath");
    duplicatesByPath_.clear();
    const auto check = nodeFactsCheck(context_.get());
    for (const auto& group : groups) {
        // Cleaned and ignored copies too: a file found again at a path is the copy stored there.
        for (const auto& duplicate : group->duplicates()) {
            if (auto path = pathOf(*duplicate, check)) duplicatesByPath_.insert_or_assign(std::move(*path), duplicate);
        }
    }
}

void DuplicatesMonitorStateStorage::restoreLastIdentifier(const std::vector<std::shared_ptr<QNEquivalence>>& groups) {
    requireOnPrivateQueue("restoreLastIdentifier");
    std::int64_t last = -1;
    for (const auto& group : groups) {
        last = std::max(last, group->uniqueIdentifier());
        for (const auto& duplicate : group->duplicates()) last = std::max(last, duplicate->identifier());
    }
    setLastIdentifier(last);
}

void DuplicatesMonitorStateStorage::setLastIdentifier(std::int64_t identifier) {
    requireOnPrivateQueue("setLastIdentifier");
    willChangeValueForKey(kLastIdentifierKey);
    lastIdentifier_ = identifier;
    didChangeValueForKey(kLastIdentifierKey);
}

void DuplicatesMonitorStateStorage::buildIndexes() {
    requireOnPrivateQueue("buildIndexes");
    const auto groups = storedGroups();
    rebuildEquivalenceIndex(groups);
    rebuildDuplicatesByPath(groups);
    restoreLastIdentifier(groups);
    preloadRecentDuplicateNodes();
}

void DuplicatesMonitorStateStorage::preloadRecentDuplicateNodes() {
    requireOnPrivateQueue("preloadRecentDuplicateNodes");
    for (const auto& recentDuplicate : recentDuplicates_) {
        if (auto duplicate = recentDuplicate->duplicate()) (void)duplicate->node();  // decoded and kept by the copy
    }
}

void DuplicatesMonitorStateStorage::duplicatePaths(const std::optional<std::filesystem::path>& prefix,
                                                   std::function<void(std::vector<std::filesystem::path>)> completion) {
    perform(Execution::async, [this, prefix, completion = std::move(completion)] {
        std::vector<std::filesystem::path> paths;
        for (const auto& [path, duplicate] : duplicatesByPath_) {
            if (!prefix || pathContains(*prefix, path)) paths.emplace_back(path);
        }
        if (completion) completion(std::move(paths));
    });
}

std::vector<std::filesystem::path> DuplicatesMonitorStateStorage::duplicatePaths() const {
    requireOnPrivateQueue("duplicatePaths");
    std::vector<std::filesystem::path> paths;
    paths.reserve(duplicatesByPath_.size());
    for (const auto& entry : duplicatesByPath_) paths.emplace_back(entry.first);
    return paths;
}

}  // namespace quorin
