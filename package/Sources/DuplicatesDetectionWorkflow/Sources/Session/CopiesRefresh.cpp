#include "DuplicatesDetectionWorkflow/Sources/Session/CopiesRefresh.h"

#include <algorithm>
#include <unordered_set>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "platform/dispatch/Executor.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

namespace {

using Objects = std::vector<std::shared_ptr<objectstore::ManagedObject>>;

// The copies, then each of their groups once.
Objects copiesThenTheirGroups(const std::vector<std::shared_ptr<QNDuplicate>>& copies) {
    Objects objects(copies.begin(), copies.end());
    std::unordered_set<const QNEquivalence*> listed;
    listed.reserve(copies.size());
    for (const auto& copy : copies) {
        auto group = copy->equivalence();
        if (group && listed.insert(group.get()).second) objects.push_back(std::move(group));
    }
    return objects;
}

struct RefreshInTurns {
    std::weak_ptr<objectstore::ManagedObjectContext> context;
    // The copies until the first part lists them with their groups: listing 60,000 copies' groups
    // is work of its own that the asking turn need not hold.
    std::vector<std::shared_ptr<QNDuplicate>> copies;
    Objects objects;
    std::size_t next = 0;
    std::size_t perTurn = 1;
    dispatch::Promise<void> refreshed;
};

void refreshNextPart(const std::shared_ptr<RefreshInTurns>& refresh) {
    const auto context = refresh->context.lock();
    if (!context) {
        refresh->refreshed.succeed();
        return;
    }
    if (!refresh->copies.empty()) {
        refresh->objects = copiesThenTheirGroups(refresh->copies);
        refresh->copies.clear();
    }
    const auto end = std::min(refresh->objects.size(), refresh->next + refresh->perTurn);
    // Each part in one call: its rows are read a batch at a time, not one query per object.
    context->refresh(Objects(refresh->objects.begin() + static_cast<std::ptrdiff_t>(refresh->next),
                             refresh->objects.begin() + static_cast<std::ptrdiff_t>(end)),
                     true);
    refresh->next = end;
    if (refresh->next == refresh->objects.size()) {
        refresh->refreshed.succeed();
        return;
    }
    dispatch::mainExecutor()->execute([refresh] { refreshNextPart(refresh); });
}

}  // namespace

void refreshCopiesAndTheirGroups(objectstore::ManagedObjectContext& context, const std::vector<std::shared_ptr<QNDuplicate>>& copies) {
    // In one call: the rows of each entity are read a batch at a time, not one query per object.
    context.refresh(copiesThenTheirGroups(copies), true);
}

dispatch::Future<void> refreshCopiesAndTheirGroupsInTurns(const std::shared_ptr<objectstore::ManagedObjectContext>& context,
                                                          const std::vector<std::shared_ptr<QNDuplicate>>& copies,
                                                          std::size_t objectsPerTurn) {
    auto refresh = std::make_shared<RefreshInTurns>();
    refresh->context = context;
    refresh->perTurn = std::max<std::size_t>(objectsPerTurn, 1);
    auto refreshed = refresh->refreshed.future();
    if (copies.empty()) {
        refresh->refreshed.succeed();
        return refreshed;
    }
    // More copies than a part holds make more objects than one too: listed in the first part.
    if (copies.size() <= refresh->perTurn) {
        refresh->objects = copiesThenTheirGroups(copies);
    } else {
        refresh->copies = copies;
    }
    if (refresh->copies.empty() && refresh->objects.size() <= refresh->perTurn) {
        refreshNextPart(refresh);
    } else {
        // Not in the turn that asks: that one has its own work (a clean's end lets every model go).
        dispatch::mainExecutor()->execute([refresh] { refreshNextPart(refresh); });
    }
    return refreshed;
}

}  // namespace quorin
