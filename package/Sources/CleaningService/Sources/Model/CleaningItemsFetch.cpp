/*
 * Turns stored copies into the working records of a clean or a put back. In a clean, each fetched
 * copy leads to its group, whose kept copies and link targets are worked out at the first copy met
 * and reused for the others. The copy's own mount point and device then pick its target. One
 * volume lookup serves both steps, so stored and searched keys are made alike. Copies lacking what
 * a record needs are skipped, while a failed fetch is returned as an error.
 */
#include "CleaningService/Sources/Model/CleaningItemsFetch.h"

#include <set>
#include <unordered_map>
#include <unordered_set>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "platform/fs/MountTable.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

namespace {

constexpr const char* kFetchAuthor = "CleaningService";

// Hands the error back, so a failing path can log and return in one expression.
Error logged(Error error, const std::string& job) {
    Logger::instance().logError(error, kFetchAuthor, std::optional<std::string>(job), std::nullopt);
    return error;
}

// Removed by an earlier clean, or of unknown state: either way not a copy that stays.
bool isRemovedOrUnknown(QNDuplicate& duplicate) {
    // Doubt counts against the copy: listing it as kept could let the group's other copies be
    // removed on its account.
    return hasUndecodableCleaningNote(duplicate) || isCleaned(duplicate);
}

// Both parts are needed because a hard link cannot cross mount points, even when one file system
// is mounted at both. Device 7 seen under /mnt/a and /mnt/b therefore gives two keys. Without a
// key a copy neither becomes a link target nor gets one.
std::optional<GroupKeptCopies::VolumeKey> volumeKeyOf(const FileUrl& url, const std::optional<FileIdentity>& identity,
                                                       const VolumeLookup& volumeOf) {
    if (!identity) return std::nullopt;
    auto volume = volumeOf(url);
    if (!volume) return std::nullopt;
    return GroupKeptCopies::VolumeKey{volume->native(), identity->fileID.device};
}

// An unreadable mount table does not fail the fetch. The fallback lookup answers none for every
// file, so items still get their kept copies but no link target.
VolumeLookup liveVolumeLookup() {
    auto mounts = fs::MountTable::read(fs::SystemRoots::live());
    if (!mounts) {
        logged(mounts.error(), "Reading the mount table: no copy gets a link target");
        return [](const FileUrl&) { return std::optional<std::filesystem::path>(); };
    }
    return volumeLookupByFolder(std::make_shared<const fs::MountTable>(std::move(*mounts)));
}

// The policy test uses the dynamic type: the default policy and types derived from it pass, any
// other gives null and is refused.
bool isLinkTargetCandidate(const QNBaseNode& node, const std::optional<FileIdentity>& identity) {
    if (!identity || node.numberOfHardlinks() > 1) return false;
    if (node.vnodeType() != VNodeType::regular || !node.type().allowsReplacementWithHardLinks()) return false;
    return dynamic_cast<const DefaultCleaningPolicy*>(cleaningPolicy(node).get()) != nullptr;
}

}  // namespace

// The table, which must not be null, is read only to fill the set. The returned function holds the
// set and the cache by shared pointer, so its copies share one cache.
VolumeLookup volumeLookupByFolder(std::shared_ptr<const fs::MountTable> mounts) {
    auto mountPoints = std::make_shared<std::unordered_set<std::string>>();
    for (const auto& entry : mounts->entries()) mountPoints->insert(fs::MountTable::mountPointKey(entry.mountPoint));
    // Each folder's answer, and its parents' on the way up: a folder met first is answered from
    // its nearest parent already seen, so sibling folders cost one step each.
    auto byFolder = std::make_shared<std::unordered_map<std::string, std::optional<std::string>>>();
    // With mount points / and /data, asking for /data/a/b walks up through /data/a to /data and
    // stores /data for all three folders. Asking for /data/a/c afterwards takes one step up to the
    // stored /data/a. The returned reference points into the map and stays valid while entries are
    // only added.
    auto volumeOfFolder = [mountPoints, byFolder](const std::string& folder) -> const std::optional<std::string>& {
        std::vector<std::string> unanswered;
        std::string candidate = folder;
        std::optional<std::string> volume;
        for (;;) {
            // A stored none is an answer too, so a folder under no mount point is not walked
            // again.
            if (auto cached = byFolder->find(candidate); cached != byFolder->end()) {
                volume = cached->second;
                break;
            }
            if (mountPoints->count(candidate)) {
                // Copied before the next line moves candidate away.
                volume = candidate;
                unanswered.push_back(std::move(candidate));
                break;
            }
            const auto slash = candidate.rfind('/');
            unanswered.push_back(candidate);
            if (candidate == "/" || slash == std::string::npos) break;
            // A slash at index 0 is kept, so /data becomes / and not an empty string, which would
            // miss the root mount.
            candidate.resize(slash == 0 ? 1 : slash);
        }
        // The starting folder was either found in the cache or is in this list, so the find below
        // cannot miss.
        for (auto& each : unanswered) byFolder->emplace(std::move(each), volume);
        return byFolder->find(folder)->second;
    };
    return [mountPoints, volumeOfFolder](const FileUrl& url) -> std::optional<std::filesystem::path> {
        if (!url.isAbsolute()) return std::nullopt;
        const auto& native = url.native();
        // A path already in key form is used as it is, which saves the conversion.
        const std::string key = fs::MountTable::isMountPointKey(native) ? native : fs::MountTable::mountPointKey(url.path());
        if (mountPoints->count(key)) return std::filesystem::path(key);
        const auto slash = key.rfind('/');
        const auto& volume = volumeOfFolder(slash == 0 ? std::string("/") : key.substr(0, slash));
        if (!volume) return std::nullopt;
        return std::filesystem::path(*volume);
    };
}

// Both parts of the key must match exactly; a target on another mount or device is not offered as
// second best.
std::optional<KeptCopy> GroupKeptCopies::linkTarget(const QNBaseNode& node, const VolumeLookup& volumeOf) const {
    auto url = node.url();
    if (!url) return std::nullopt;
    auto key = volumeKeyOf(*url, FileIdentity::ofNode(node), volumeOf);
    if (!key) return std::nullopt;
    auto found = linkTargets.find(*key);
    if (found == linkTargets.end()) return std::nullopt;
    return found->second;
}

GroupKeptCopies hardLinkOriginalsByVolume(QNEquivalence& equivalence, const VolumeLookup& volumeOf) {
    GroupKeptCopies result;
    const auto members = equivalence.duplicates();
    std::set<std::int64_t> selected;
    for (const auto& duplicate : equivalence.selectedDuplicates()) selected.insert(duplicate->identifier());
    // A kept copy an earlier clean linked a removed one to already shares its storage.
    std::set<std::int64_t> linkedTo;
    // This pass over all members must finish before candidates are chosen, since a removed copy
    // may come after the kept copy it was linked to.
    for (const auto& member : members) {
        auto note = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(*member));
        if (!note) continue;
        if (auto identifier = note->substitutionIdentifier()) linkedTo.insert(*identifier);
    }
    const bool kindAllowsLinks = equivalenceKind(equivalence).allowsReplacementWithHardLinks();
    const auto original = equivalence.originalDuplicate();

    // Candidates other than the original wait here, so the original wins wherever it stands in the
    // group. If A and original B share one key and C has another, A and C are held here and B goes
    // straight to linkTargets; the result is B and C.
    std::map<GroupKeptCopies::VolumeKey, KeptCopy> firstCandidates;
    for (const auto& member : members) {
        if (selected.count(member->identifier()) || isRemovedOrUnknown(*member)) continue;
        auto node = member->node();
        if (!node) continue;
        auto url = node->url();
        if (!url) continue;
        KeptCopy kept{member->identifier(), *url, FileIdentity::ofNode(*node), scanLocationPath(*node)};
        // Added before the link tests: a copy unfit as a link target still counts as one that
        // stays.
        result.keptCopies.push_back(kept);

        if (!kindAllowsLinks || linkedTo.count(member->identifier()) || !isLinkTargetCandidate(*node, kept.identity)) continue;
        auto key = volumeKeyOf(kept.url, kept.identity, volumeOf);
        if (!key) continue;
        if (member == original) {
            result.linkTargets[*key] = kept;
        } else {
            // emplace leaves an existing entry alone, so the first candidate in group order holds
            // the key.
            firstCandidates.emplace(*key, kept);
        }
    }
    // Here too emplace yields to an entry already present, which is the original's.
    for (auto& [key, kept] : firstCandidates) result.linkTargets.emplace(key, std::move(kept));
    return result;
}

Result<std::vector<CleaningItemPtr>> fetchCleaningItems(std::int64_t cleanID, objectstore::ManagedObjectContext& context,
                                                        VolumeLookup volumeOf) {
    objectstore::FetchRequest request;
    request.predicate = objectstore::Predicate::compare(QNDuplicate::kCleanIDKey, objectstore::ComparisonOperator::equal,
                                                        objectstore::Value(cleanID));
    // The groups and all their members in batches: each group's other copies are read for its
    // kept copies and link targets, and one query per group cost more than the rest of the fetch.
    request.relationshipKeyPathsForPrefetching = {std::string(QNDuplicate::kEquivalenceKey) + "." + QNEquivalence::kDuplicatesKey};
    auto duplicates = context.fetch<QNDuplicate>(request);
    if (!duplicates.ok()) return logged(duplicates.error(), "Fetching the copies to clean");

    // Done once before the loop, so all groups are judged by the same mounts.
    if (!volumeOf) volumeOf = liveVolumeLookup();
    // Keyed by the group object's address: reuse depends on copies of one group returning the same
    // object.
    std::unordered_map<const QNEquivalence*, GroupKeptCopies> groups;
    std::vector<CleaningItemPtr> items;
    items.reserve(duplicates->size());
    for (const auto& duplicate : *duplicates) {
        if (hasUndecodableCleaningNote(*duplicate)) continue;
        if (auto note = cleaningNote(*duplicate); note && note->isSuccessful()) continue;
        auto equivalence = duplicate->equivalence();
        if (!equivalence) continue;
        QNBaseNodePtr node = duplicate->node();
        if (!node) continue;
        auto url = node->url();
        if (!url) continue;

        auto group = groups.find(equivalence.get());
        if (group == groups.end()) group = groups.emplace(equivalence.get(), hardLinkOriginalsByVolume(*equivalence, volumeOf)).first;
        std::vector<KeptCopy> keptCopies;
        // The group's list is shared, so each item gets its own without itself; otherwise a copy
        // could vouch for its own removal. From kept copies 1, 2 and 5, the item for 5 gets 1 and
        // 2.
        for (const auto& kept : group->second.keptCopies) {
            if (kept.identifier != duplicate->identifier()) keptCopies.push_back(kept);
        }
        items.push_back(std::make_shared<CleaningItem>(node, equivalenceKind(*duplicate), duplicate->objectID(),
                                                       equivalence->objectID(), group->second.linkTarget(*node, volumeOf), *url,
                                                       std::move(keptCopies)));
    }
    return items;
}

// Copies that do not qualify are dropped silently, so the result can be shorter than duplicateIDs
// and must not be matched to it by position.
Result<std::vector<RevertingItemPtr>> fetchRevertingItems(const std::vector<objectstore::ObjectID>& duplicateIDs,
                                                          objectstore::ManagedObjectContext& context) {
    objectstore::FetchRequest request;
    request.predicate = objectstore::Predicate::selfIn(duplicateIDs);
    auto duplicates = context.fetch<QNDuplicate>(request);
    if (!duplicates.ok()) return logged(duplicates.error(), "Fetching the copies to put back");

    std::vector<RevertingItemPtr> items;
    for (const auto& duplicate : *duplicates) {
        // The cast gives null both for a missing note and for one of another type, so one test
        // drops both.
        auto note = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(*duplicate));
        if (!note) continue;
        QNBaseNodePtr node = duplicate->node();
        if (!node) continue;
        auto url = node->url();
        if (!url) continue;
        items.push_back(std::make_shared<RevertingItem>(note, node, duplicate->objectID(), *url));
    }
    return items;
}

}  // namespace quorin
