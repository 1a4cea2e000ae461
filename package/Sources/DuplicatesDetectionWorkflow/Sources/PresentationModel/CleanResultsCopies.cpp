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

bool holdsGroup(const std::vector<std::shared_ptr<objectstore::ManagedObject>>& objects) {
    return std::any_of(objects.begin(), objects.end(), [](const auto& object) { return dynamic_cast<const QNEquivalence*>(object.get()); });
}

// Unsaved inserts or deletes of groups or copies: the stored keys do not list them, a fetch does.
bool hasUnsavedInsertOrDelete(const objectstore::ManagedObjectContext& context) {
    if (!context.hasChanges()) return false;
    const auto inserted = context.insertedObjects();
    const auto deleted = context.deletedObjects();
    return holdsCopy(inserted) || holdsCopy(deleted) || holdsGroup(inserted) || holdsGroup(deleted);
}

Result<CleanResultsCopies::Copies> fetchEveryCopy(objectstore::ManagedObjectContext& context) {
    // Whether a copy is selected is read from its group: every group is read here in one pass over
    // their table, not one query per group in the walk.
    auto groups = context.fetch<QNEquivalence>(objectstore::FetchRequest());
    if (!groups.ok()) return groups.error();
    return context.fetch<QNDuplicate>(objectstore::FetchRequest());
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
    for (;;) {
        auto complete = readPart(context, review, std::numeric_limits<std::size_t>::max());
        if (!complete.ok()) return complete.error();
        if (*complete) return &copies_;
    }
}

Result<bool> CleanResultsCopies::readPart(objectstore::ManagedObjectContext& context, const std::optional<DuplicatesMonitorReviewSpec>& review,
                                          std::size_t keys) {
    if (review && review->equivalenceIDs) {
        drop();
        reading_.reset();
        auto reviewed = fetchReviewedCopies(context, *review->equivalenceIDs);
        if (!reviewed.ok()) return reviewed.error();
        copies_ = std::move(*reviewed);
        return true;
    }
    if (reading_ && reading_->context.lock().get() != &context) reading_.reset();
    if (!reading_) {
        if (keptListIsCurrent(context)) return true;
        drop();
        copies_.clear();
        if (hasUnsavedInsertOrDelete(context)) {
            auto fetched = fetchEveryCopy(context);
            if (!fetched.ok()) return fetched.error();
            copies_ = std::move(*fetched);
            return true;
        }
        auto lastGroup = context.largestStoredKey(objectstore::entityName<QNEquivalence>());
        if (!lastGroup.ok()) return lastGroup.error();
        reading_ = Reading{context.weak_from_this(), false, 0, *lastGroup};
    }
    const auto failed = [this](Error error) -> Result<bool> {
        reading_.reset();
        copies_.clear();
        return error;
    };
    auto ended = readKeys(context, std::max<std::size_t>(keys, 1));
    if (!ended.ok()) return failed(ended.error());
    if (!*ended) return false;
    if (reading_->ofCopies) {
        reading_.reset();
        // A list read while an insert or a delete of a copy was pending would not be the one a
        // fetch gives once it is saved.
        if (!hasUnsavedCopyInsertOrDelete(context)) keep(context);
        return true;
    }
    auto lastCopy = context.largestStoredKey(objectstore::entityName<QNDuplicate>());
    if (!lastCopy.ok()) return failed(lastCopy.error());
    *reading_ = Reading{reading_->context, true, 0, *lastCopy};
    return false;
}

Result<bool> CleanResultsCopies::readKeys(objectstore::ManagedObjectContext& context, std::size_t keys) {
    auto& reading = *reading_;
    const std::string entity = reading.ofCopies ? objectstore::entityName<QNDuplicate>() : objectstore::entityName<QNEquivalence>();
    // In the table's own order the keys come sorted (listed through an index they had to be
    // sorted, which cost more than reading them).
    auto ids = context.fetchStoredObjectIDsInKeyRange(entity, reading.afterKey, reading.lastKey, keys);
    if (!ids.ok()) return ids.error();
    if (ids->empty()) return true;
    std::vector<std::shared_ptr<objectstore::ManagedObject>> objects;
    objects.reserve(ids->size());
    for (const auto& id : *ids) {
        auto object = context.objectRegistered(id);
        if (!object || object->isFault()) {
            objects.clear();
            break;
        }
        objects.push_back(std::move(object));
    }
    if (objects.empty()) {
        auto part = context.fetchStoredInKeyRange(entity, reading.afterKey, ids->back().pk(), ids->size());
        if (!part.ok()) return part.error();
        objects = std::move(part->objects);
    }
    reading.afterKey = ids->back().pk();
    if (reading.ofCopies) {
        for (auto& object : objects) copies_.push_back(std::static_pointer_cast<QNDuplicate>(std::move(object)));
    }
    return reading.afterKey >= reading.lastKey;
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
    reading_.reset();
    copies_ = {};
}

void CleanResultsCopies::drop() {
    kept_ = false;
    changes_.reset();
    keptContext_.reset();
}

}  // namespace quorin
