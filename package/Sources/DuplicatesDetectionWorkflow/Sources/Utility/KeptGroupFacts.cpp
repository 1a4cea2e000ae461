/*
 * Puts a group's facts and the stamp of their reading into one shared, constant object in a slot
 * of the group, and gives the facts back only after checking the stamp against the group as it is
 * now.
 */
#include "DuplicatesDetectionWorkflow/Sources/Utility/KeptGroupFacts.h"

#include <any>
#include <string_view>
#include <utility>

#include "DuplicatesDetectionWorkflow/Sources/Utility/GroupReadStamp.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/ResultGroups.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"

namespace quorin {

namespace {

constexpr std::string_view kKeptFactsKey = "keptResultGroupFacts";

struct KeptFacts {
    std::shared_ptr<const ResultGroupFacts> facts;
    GroupReadStamp stamp;
};

}  // namespace

std::shared_ptr<const ResultGroupFacts> keptFactsOf(QNEquivalence& group) {
    const auto* slot = group.transient(kKeptFactsKey);
    // The cast must name exactly the type keepFacts stores, const included. The pointer form
    // answers null for any other content, an empty `any` too, so a mismatch would show only as
    // facts read anew each time.
    const auto* kept = slot ? std::any_cast<std::shared_ptr<const KeptFacts>>(slot) : nullptr;
    if (!kept || !*kept || !(*kept)->stamp.holds(group)) return nullptr;
    return (*kept)->facts;
}

void keepFacts(QNEquivalence& group, std::shared_ptr<const ResultGroupFacts> facts, std::vector<std::shared_ptr<QNDuplicate>> members) {
    // Stamped last: reading the facts loaded what they read.
    group.setTransient(kKeptFactsKey, std::make_shared<const KeptFacts>(KeptFacts{std::move(facts), GroupReadStamp(group, std::move(members))}));
}

void forgetKeptFacts(QNEquivalence& group) { group.setTransient(kKeptFactsKey, std::any()); }

}  // namespace quorin
