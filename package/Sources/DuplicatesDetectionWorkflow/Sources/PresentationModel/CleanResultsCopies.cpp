#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/CleanResultsCopies.h"

#include <algorithm>
#include <limits>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"

namespace quorin {

namespace {

bool holdsCopy(const std::vector<std::shared_ptr<objectstore::ManagedObject>>& objects) {
    return std::any_of(objects.begin(), objects.end(), [](const auto& object) { return dynamic_cast<const QNDuplicate*>(object.get()); });
}

// Unsaved inserts or deletes of copies: a fetch answers them, a kept list does not know them.
bool hasUnsavedCopyInsertOrDelete(const objectstore::ManagedObjectContext& context) {
    return context.hasChanges() && (holdsCopy(context.insertedObjects()) || holdsCopy(context.deletedObjects()));
}

// Every object of `T`, as a fetch without predicate finds them. While the context holds no unsaved
// change, that is the object of each saved row in key order; when each is loaded already (an attach
// works the clean results out right after the scan results read every group with its copies), only
// the keys are read: reading the rows again was two thirds of the clean results' share of that
// attach.
template <typename T>
Result<std::vector<std::shared_ptr<T>>> fetchEvery(objectstore::ManagedObjectContext& context) {
    if (context.hasChanges()) return context.fetch<T>(objectstore::FetchRequest());
    // In the table's own order, the keys come sorted: listed through an index they had to be
    // sorted, which cost more than reading them.
    constexpr auto anyKey = std::numeric_limits<std::int64_t>::max();
    auto ids = context.fetchStoredObjectIDsInKeyRange(objectstore::entityName<T>(), 0, anyKey, std::numeric_limits<std::size_t>::max());
    if (!ids.ok()) return ids.error();
    std::vector<std::shared_ptr<T>> loaded;
    loaded.reserve(ids->size());
    for (const auto& id : *ids) {
        auto object = context.objectRegistered(id);
        if (!object || object->isFault()) return context.fetch<T>(objectstore::FetchRequest());
        loaded.push_back(std::static_pointer_cast<T>(std::move(object)));
    }
    return loaded;
}

Result<CleanResultsCopies::Copies> fetchEveryCopy(objectstore::ManagedObjectContext& context) {
    // Whether a copy is selected is read from its group: every group is read here in one pass over
    // their table, not one query per group in the walk. Prefetching them through the copies cost a
    // fifth more: it resolved and listed every copy's group first to find those still to read.
    auto groups = fetchEvery<QNEquivalence>(context);
    if (!groups.ok()) return groups.error();
    return fetchEvery<QNDuplicate>(context);
}

// The copies of the reviewed groups (fetched as groups: one flat list of their identifiers,
// however many there are).
Result<CleanResultsCopies::Copies> fetchReviewedCopies(objectstore::ManagedObjectContext& context,
                                                       const std::vector<objectstore::ObjectID>& groupIDs) {
    CleanResultsCopies::Copies copies;
    if (groupIDs.empty()) return copies;
    objectstore::FetchRequest request;
    request.predicate = objectstore::Predicate::selfIn(groupIDs);
    request.relationshipKeyPathsForPrefetching = {QNEquivalence::kDuplicatesKey};
    auto groups = context.fetch<QNEquivalence>(request);
    if (!groups.ok()) return groups.error();
    for (const auto& group : *groups) {
        const auto members = group->duplicates();
        copies.insert(copies.end(), members.begin(), members.end());
    }
    return copies;
}

}  // namespace

Result<const CleanResultsCopies::Copies*> CleanResultsCopies::copies(objectstore::ManagedObjectContext& context,
                                                                    const std::optional<DuplicatesMonitorReviewSpec>& review) {
    if (review && review->equivalenceIDs) {
        drop();
        auto reviewed = fetchReviewedCopies(context, *review->equivalenceIDs);
        if (!reviewed.ok()) return reviewed.error();
        copies_ = std::move(*reviewed);
        return &copies_;
    }
    if (keptListIsCurrent(context)) return &copies_;
    drop();
    auto fetched = fetchEveryCopy(context);
    if (!fetched.ok()) return fetched.error();
    copies_ = std::move(*fetched);
    if (!hasUnsavedCopyInsertOrDelete(context)) keep(context);
    return &copies_;
}

bool CleanResultsCopies::keptListIsCurrent(const objectstore::ManagedObjectContext& context) const {
    if (!kept_ || keptContext_.lock().get() != &context || hasUnsavedCopyInsertOrDelete(context)) return false;
    return std::all_of(copies_.begin(), copies_.end(), [&context](const std::shared_ptr<QNDuplicate>& copy) {
        return copy->managedObjectContext() == &context && !copy->isFault() && !copy->isDeleted();
    });
}

void CleanResultsCopies::keep(objectstore::ManagedObjectContext& context) {
    keptContext_ = context.weak_from_this();
    kept_ = true;
    changes_ = context.onObjectsDidChange([this](const objectstore::ObjectsDidChange& change) {
        if (change.invalidatedAll || holdsCopy(change.inserted) || holdsCopy(change.deleted)) drop();
    });
}

void CleanResultsCopies::forget() {
    drop();
    copies_ = {};
}

void CleanResultsCopies::drop() {
    kept_ = false;
    changes_.reset();
    keptContext_.reset();
}

}  // namespace quorin
