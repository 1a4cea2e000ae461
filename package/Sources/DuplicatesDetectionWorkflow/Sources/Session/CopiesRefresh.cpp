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

// The groups of copies, each once, in the order their first copy came.
struct GroupsOfCopies {
    std::vector<std::shared_ptr<QNEquivalence>> groups;
    std::unordered_set<const QNEquivalence*> listed;

    void addGroupOf(const QNDuplicate& copy) {
        auto group = copy.equivalence();
        if (group && listed.insert(group.get()).second) groups.push_back(std::move(group));
    }
};

// The copies, then each of their groups once.
Objects copiesThenTheirGroups(const std::vector<std::shared_ptr<QNDuplicate>>& copies) {
    GroupsOfCopies ofCopies;
    ofCopies.listed.reserve(copies.size());
    for (const auto& copy : copies) ofCopies.addGroupOf(*copy);
    Objects objects(copies.begin(), copies.end());
    objects.insert(objects.end(), ofCopies.groups.begin(), ofCopies.groups.end());
    return objects;
}

struct RefreshInTurns {
    std::weak_ptr<objectstore::ManagedObjectContext> context;
    std::vector<std::shared_ptr<QNDuplicate>> copies;
    // Each copy's group is listed in the part that refreshes the copy, before the refresh: listing
    // the groups of 60,000 copies at once held one turn for 40 ms.
    std::size_t nextCopy = 0;
    GroupsOfCopies ofCopies;
    std::size_t nextGroup = 0;
    std::size_t perTurn = 1;
    dispatch::Promise<void> refreshed;

    const std::vector<std::shared_ptr<QNEquivalence>>& groups() const { return ofCopies.groups; }
    bool done() const { return nextCopy == copies.size() && nextGroup == groups().size(); }
    // The next part: copies first, then, once every copy is taken, groups.
    Objects nextPart() {
        Objects part;
        part.reserve(std::min(perTurn, copies.size() - nextCopy + groups().size() - nextGroup));
        while (part.size() < perTurn && nextCopy < copies.size()) {
            const auto& copy = copies[nextCopy++];
            ofCopies.addGroupOf(*copy);
            part.push_back(copy);
        }
        while (part.size() < perTurn && nextCopy == copies.size() && nextGroup < groups().size()) part.push_back(groups()[nextGroup++]);
        return part;
    }
};

void refreshNextPart(const std::shared_ptr<RefreshInTurns>& refresh) {
    const auto context = refresh->context.lock();
    if (!context) {
        refresh->refreshed.succeed();
        return;
    }
    // Each part in one call: its rows are read a batch at a time, not one query per object.
    context->refresh(refresh->nextPart(), true);
    if (refresh->done()) {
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
    refresh->copies = copies;
    auto refreshed = refresh->refreshed.future();
    if (copies.empty()) {
        refresh->refreshed.succeed();
        return refreshed;
    }
    // When one part may hold them all, their groups are listed now to know whether it does.
    if (copies.size() <= refresh->perTurn) {
        for (const auto& copy : copies) refresh->ofCopies.addGroupOf(*copy);
    }
    if (copies.size() + refresh->groups().size() <= refresh->perTurn) {
        refreshNextPart(refresh);
    } else {
        // Not in the turn that asks: that one has its own work (a clean's end lets every model go).
        dispatch::mainExecutor()->execute([refresh] { refreshNextPart(refresh); });
    }
    return refreshed;
}

}  // namespace quorin
