// The monitor store's findings: which are active, their order, the cached size, the summary the
// menu-bar interface reads, new findings and their statuses.

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesMonitor/Sources/Analytics/AnalyticsNodeLocation.h"
#include "DuplicatesMonitor/Sources/Candidates/StoredCandidateInfos.h"
#include "DuplicatesMonitor/Sources/Storage/DuplicatesMonitorStateStorage.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileServices/Sources/ResultsStore/StoredNodeProperties.h"
#include "SpecificTools/Sources/SpecificToolsModule.h"
#include "platform/objectstore/ObjectCast.h"

namespace quorin {

namespace {

// A finding whose copy is gone gets -1, which places it after findings of the same date that have
// an identifier of 0 or more.
std::int64_t identifierOf(const QNRecentDuplicate& recentDuplicate) {
    auto duplicate = recentDuplicate.duplicate();
    return duplicate ? duplicate->identifier() : -1;
}

// Each copy once, whatever number of findings name it.
std::int64_t cachedSizeOf(const std::vector<std::shared_ptr<QNRecentDuplicate>>& recentDuplicates) {
    // Keyed by the object's address, so two findings that point at one 10-byte copy add 10 bytes,
    // not 20. Findings without a copy add nothing.
    std::unordered_set<const QNDuplicate*> counted;
    std::int64_t size = 0;
    for (const auto& recentDuplicate : recentDuplicates) {
        auto duplicate = recentDuplicate->duplicate();
        if (duplicate && counted.insert(duplicate.get()).second) size += sizeOf(*duplicate);
    }
    return size;
}

// Whole microseconds since the clock's epoch; any finer part of the time is cut off.
objectstore::Date dateOf(dispatch::WallTime time) {
    return objectstore::Date{std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count()};
}

}  // namespace

// Keeps the order of the input and drops null entries, so callers may dereference what they get
// back without a check.
std::vector<std::shared_ptr<QNRecentDuplicate>> DuplicatesMonitorStateStorage::activeRecentDuplicates(
    const std::vector<std::shared_ptr<QNRecentDuplicate>>& recentDuplicates) {
    std::vector<std::shared_ptr<QNRecentDuplicate>> active;
    for (const auto& recentDuplicate : recentDuplicates) {
        // isActive reads the record first, which loads it when it is a fault.
        if (recentDuplicate && isActive(*recentDuplicate) && recentDuplicate->canBeUsed() && !recentDuplicate->isDeleted()) {
            active.push_back(recentDuplicate);
        }
    }
    return active;
}

// Newest first. The sort keys are read once into Keyed, so the comparison works on plain values
// and does not go back to the records while sorting. Dates 10, 10, 12 with identifiers 4, 7, 2
// come out as 2, 7, 4.
std::vector<std::shared_ptr<QNRecentDuplicate>> DuplicatesMonitorStateStorage::sortedActiveRecentDuplicates() const {
    auto active = activeRecentDuplicates(managedState_->recentDuplicates());
    struct Keyed {
        objectstore::Date foundDate;
        std::int64_t identifier;
        std::shared_ptr<QNRecentDuplicate> recentDuplicate;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(active.size());
    for (auto& recentDuplicate : active) {
        // Braces evaluate from left to right, so the date and the identifier are read before the
        // pointer is moved away. Putting the move first would leave the other two reading a null
        // pointer.
        keyed.push_back({recentDuplicate->foundDate().value_or(objectstore::Date{}), identifierOf(*recentDuplicate), std::move(recentDuplicate)});
    }
    // Findings of one batch share their date: the later copy, with the larger identifier, counts
    // as the newer.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.foundDate != b.foundDate) return a.foundDate > b.foundDate;
        return a.identifier > b.identifier;
    });
    std::vector<std::shared_ptr<QNRecentDuplicate>> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed) sorted.push_back(std::move(entry.recentDuplicate));
    return sorted;
}

// Builds an immutable value that can be handed on without the record. It fails rather than giving
// a partial value: the finding must have a permanent ID, and its copy must have a node, from which
// the name, path, type and size are taken.
Result<RecentDuplicatePtr> DuplicatesMonitorStateStorage::recentDuplicateValue(QNRecentDuplicate& recentDuplicate) const {
    if (!recentDuplicate.objectID().isValid() || recentDuplicate.objectID().isTemporary()) {
        return Error(kStorageErrorDomain, 2, "A finding not saved yet has no lasting identity");
    }
    auto duplicate = recentDuplicate.duplicate();
    auto node = duplicate ? duplicate->node() : nullptr;
    // A missing copy ends here too, since it leaves the node null. Past this check the copy is
    // known to exist, which the code below relies on.
    if (!node) return Error(kStorageErrorDomain, 3, "The copy of a finding has no node that decodes");
    const auto& location = node->location();
    return std::make_shared<const RecentDuplicate>(recentDuplicate.objectID(), std::string(location.relativeName()), location.path(),
                                                   location.abbreviatedPath(), recentDuplicate.foundDate().value_or(objectstore::Date{}),
                                                   isActive(recentDuplicate), duplicate->ignored(), isCleaned(*duplicate), location.url(),
                                                   node->type(), node->attributes().exactSize());
}

// Answers true when no finding is left with a temporary ID, which includes an empty list. The save
// covers the whole context, not just these findings, and is skipped when the IDs are already
// permanent. The IDs are looked at again afterwards because a save may fail. Entries must not be
// null.
bool DuplicatesMonitorStateStorage::obtainPermanentIDs(const std::vector<std::shared_ptr<QNRecentDuplicate>>& recentDuplicates) {
    const bool anyTemporary = std::any_of(recentDuplicates.begin(), recentDuplicates.end(),
                                          [](const auto& recentDuplicate) { return recentDuplicate->objectID().isTemporary(); });
    // A record's identity is its row's, which a save gives it.
    if (anyTemporary) perform(Execution::immediate, [this] { saveChanges(); });
    return std::none_of(recentDuplicates.begin(), recentDuplicates.end(),
                        [](const auto& recentDuplicate) { return recentDuplicate->objectID().isTemporary(); });
}

RecentDuplicatesInfoPtr DuplicatesMonitorStateStorage::makeRecentDuplicatesInfo() {
    requireOnPrivateQueue("makeRecentDuplicatesInfo");
    return makeRecentDuplicatesInfo(sortedActiveRecentDuplicates());
}

// Expects the list already filtered and sorted newest first, since position decides what enters
// the latest list. The cached size is copied from the state record as it stands, so a caller that
// changes the findings must update it beforehand.
RecentDuplicatesInfoPtr DuplicatesMonitorStateStorage::makeRecentDuplicatesInfo(const std::vector<std::shared_ptr<QNRecentDuplicate>>& active) {
    (void)obtainPermanentIDs(active);  // a finding still without one is left out of the lists below
    std::vector<RecentDuplicatePtr> latest;
    std::vector<RecentDuplicatePtr> newDuplicates;
    std::vector<objectstore::ObjectID> newIDs;
    std::int64_t newSize = 0;
    for (std::size_t i = 0; i < active.size(); ++i) {
        auto& recentDuplicate = *active[i];
        const auto status = recentDuplicate.status();
        auto value = recentDuplicateValue(recentDuplicate);
        if (value) {
            // The limit counts positions in the active list, not values built: a finding among the
            // first ones that gives no value uses up its place, and no later one moves up.
            if (i < RecentDuplicatesInfo::kLatestLimit) latest.push_back(*value);
            if (status == QNRecentDuplicateStatus::found) {
                newSize += (*value)->size();
                newDuplicates.push_back(*value);
            }
        }
        // Stands outside the value check, so the count of findings not viewed does not depend on
        // whether a value could be built. It takes in statuses other than found, while the new
        // list and its size take found alone.
        if (status != QNRecentDuplicateStatus::viewed) newIDs.push_back(recentDuplicate.objectID());
    }
    const auto notViewed = static_cast<std::int64_t>(newIDs.size());
    return std::make_shared<RecentDuplicatesInfo>(std::move(latest), std::move(newDuplicates), newSize, std::move(newIDs), notViewed,
                                                  static_cast<std::int64_t>(active.size()), managedState_->cachedRecentDuplicatesSize());
}

// The list and its summary change under one lock, so a reader holding that lock sees a matching
// pair. The change notices go out with the lock released, so an observer that takes it to read the
// new value does not block on this thread.
void DuplicatesMonitorStateStorage::publishRecentDuplicates(std::vector<std::shared_ptr<QNRecentDuplicate>> recentDuplicates,
                                                            RecentDuplicatesInfoPtr info) {
    willChangeValueForKey(kPublishedRecentDuplicatesInfoKey);
    {
        std::lock_guard lock(recentDuplicatesLock_);
        recentDuplicates_ = std::move(recentDuplicates);
        publishedRecentDuplicatesInfo_ = std::move(info);
    }
    didChangeValueForKey(kPublishedRecentDuplicatesInfoKey);
}

// Replaces the summary alone and leaves the published list in place. The status updates use it, as
// they change how findings are counted without adding any.
void DuplicatesMonitorStateStorage::publishRecentDuplicatesInfo(RecentDuplicatesInfoPtr info) {
    willChangeValueForKey(kPublishedRecentDuplicatesInfoKey);
    {
        std::lock_guard lock(recentDuplicatesLock_);
        publishedRecentDuplicatesInfo_ = std::move(info);
    }
    didChangeValueForKey(kPublishedRecentDuplicatesInfoKey);
}

// Rebuilds list, size and summary from the state record and publishes them. Needed after a change
// to which findings exist or are active.
void DuplicatesMonitorStateStorage::refreshRecentDuplicates() {
    requireOnPrivateQueue("refreshRecentDuplicates");
    auto active = sortedActiveRecentDuplicates();
    // Done before the summary is built, because the summary copies this number. It is written only
    // when it differs, so an unchanged total leaves the state record untouched.
    if (const auto size = cachedSizeOf(active); size != managedState_->cachedRecentDuplicatesSize()) {
        managedState_->setCachedRecentDuplicatesSize(size);
    }
    auto info = makeRecentDuplicatesInfo(active);
    publishRecentDuplicates(std::move(active), std::move(info));
}

// Works from the list as last published, without filtering again, and publishes no new summary.
// refreshRecentDuplicates replaces that list on this same queue.
void DuplicatesMonitorStateStorage::updateCachedRecentDuplicatesSize() {
    requireOnPrivateQueue("updateCachedRecentDuplicatesSize");
    if (const auto size = cachedSizeOf(recentDuplicates_); size != managedState_->cachedRecentDuplicatesSize()) {
        managedState_->setCachedRecentDuplicatesSize(size);
    }
}

void DuplicatesMonitorStateStorage::addRecentDuplicates(const std::vector<std::shared_ptr<QNDuplicate>>& duplicates) {
    requireOnPrivateQueue("addRecentDuplicates");
    // Read once, so the whole batch shares one date and the identifier decides the order within
    // it.
    const auto now = dateOf(clock_.wrappedValue()->wallNow());
    std::vector<std::shared_ptr<QNRecentDuplicate>> inserted;
    for (const auto& duplicate : duplicates) {
        // A copy from another context cannot be linked to a finding made in this one, so it is
        // passed over along with null and deleted ones.
        if (!duplicate || duplicate->managedObjectContext() != context_.get() || duplicate->isDeleted()) continue;
        // A copy has one finding at most: a second would leave the first without its copy.
        if (duplicate->recentDuplicate()) continue;
        auto recentDuplicate = context_->insertNewObject<QNRecentDuplicate>();
        recentDuplicate->setDuplicate(duplicate);
        recentDuplicate->setFoundDate(now);
        recentDuplicate->setStatus(QNRecentDuplicateStatus::found);
        inserted.push_back(std::move(recentDuplicate));
    }
    // Called even when nothing was inserted: the refresh inside still picks up other changes the
    // batch made to the groups.
    recordRecentDuplicates(inserted);
}

void DuplicatesMonitorStateStorage::recordRecentDuplicates(const std::vector<std::shared_ptr<QNRecentDuplicate>>& recentDuplicates) {
    requireOnPrivateQueue("recordRecentDuplicates");
    // The findings must hang on the state record before the refresh, which reads them from there;
    // otherwise they would be missing from the published list.
    for (const auto& recentDuplicate : recentDuplicates) managedState_->addRecentDuplicate(recentDuplicate);
    refreshRecentDuplicates();
    const auto info = recentDuplicatesInfo();
    if (info->newCount() < 1) return;
    // The summary covers all active findings still in the found status, not just this batch. With
    // two left from before and one added now, three are reported.
    reportNewFindings(*info);
}

// Fills two lists side by side, one entry per finding in each, so the same size is reported once
// by file type and once by location. Without a sender nothing is gathered.
void DuplicatesMonitorStateStorage::reportNewFindings(const RecentDuplicatesInfo& info) {
    auto sender = analyticsSender();
    if (!sender) return;
    std::vector<std::pair<NodeType, std::int64_t>> typeSizes;
    std::vector<std::pair<AnalyticsNodeLocation, std::int64_t>> locationSizes;
    for (const auto& finding : info.newDuplicates()) {
        typeSizes.emplace_back(finding->fileType(), finding->size());
        const auto path = finding->bookmarkedURL() ? finding->bookmarkedURL()->path() : finding->path();
        // The path is tidied as text, without touching the disk: "/a/./b/../c" becomes "/a/c"
        // before it is sorted into a location.
        locationSizes.emplace_back(analyticsNodeLocation(path.lexically_normal()), finding->size());
    }
    sender->trackFoundDuplicatesInfo(mbFileSize(info.newSize()), info.newCount(), typeSizes, locationSizes);
}

// Null stands for an invalid ID as well as for a record that could not be found; the cause is not
// logged.
std::shared_ptr<QNRecentDuplicate> DuplicatesMonitorStateStorage::fetchRecentDuplicate(const objectstore::ObjectID& id) {
    requireOnPrivateQueue("fetchRecentDuplicate");
    std::shared_ptr<QNRecentDuplicate> found;
    perform(Execution::immediate, [&] {
        if (!id.isValid()) return;
        if (auto object = context_->existingObject(id)) found = objectstore::objectAs<QNRecentDuplicate>(std::move(*object));
    });
    return found;
}

void DuplicatesMonitorStateStorage::updateStatus(QNRecentDuplicateStatus status, const RecentDuplicate& recentDuplicate) {
    requireOnPrivateQueue("updateStatus");
    auto record = fetchRecentDuplicate(recentDuplicate.id());
    // When raiseStatus answers false there is nothing new to show, so neither a summary nor a save
    // follows.
    if (!record || !record->raiseStatus(status)) return;
    publishRecentDuplicatesInfo(makeRecentDuplicatesInfo());
    perform(Execution::immediate, [this] { saveChanges(); });
}

// The list runs from newest to oldest, so this raises the given finding and those older than it;
// null means the whole list. With findings 9, 7, 4 and a start at 7, findings 7 and 4 are raised
// and 9 keeps its status. A start that is not in the published list changes nothing.
void DuplicatesMonitorStateStorage::updateStatus(QNRecentDuplicateStatus status, const RecentDuplicate* fromRecentDuplicate) {
    requireOnPrivateQueue("updateStatus");
    if (recentDuplicates_.empty()) return;
    auto first = recentDuplicates_.begin();
    if (fromRecentDuplicate) {
        first = std::find_if(recentDuplicates_.begin(), recentDuplicates_.end(),
                             [&](const auto& recentDuplicate) { return recentDuplicate->objectID() == fromRecentDuplicate->id(); });
        if (first == recentDuplicates_.end()) return;
    }
    for (auto it = first; it != recentDuplicates_.end(); ++it) (*it)->raiseStatus(status);
    // One summary and one save serve the whole run, whatever the single raiseStatus calls
    // answered.
    publishRecentDuplicatesInfo(makeRecentDuplicatesInfo());
    perform(Execution::immediate, [this] { saveChanges(); });
}

}  // namespace quorin
