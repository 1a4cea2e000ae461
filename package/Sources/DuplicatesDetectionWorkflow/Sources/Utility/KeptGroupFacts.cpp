#include "DuplicatesDetectionWorkflow/Sources/Utility/KeptGroupFacts.h"

#include <any>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "DuplicatesDetectionWorkflow/Sources/Utility/CopyCountingFacts.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/ResultGroups.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"

namespace quorin {

namespace {

constexpr std::string_view kKeptFactsKey = "keptResultGroupFacts";

// The node a copy holds decoded, without decoding it: none while it holds none, null when its
// bytes held no node. A node set in place of one decoded from the same bytes is another node.
std::optional<const QNBaseNode*> decodedNodeOf(QNDuplicate& member) {
    using State = FetchableValue<std::shared_ptr<QNBaseNode>>::State;
    const auto& slot = member.privateNode();
    if (slot.state() == State::fetchFailed) return nullptr;
    if (slot.state() != State::fetchSucceeded || !slot.value()) return std::nullopt;
    return slot.value()->get();
}

struct MemberStamp {
    std::shared_ptr<QNDuplicate> member;
    std::uint64_t valuesChangeCount = 0;
    std::optional<const QNBaseNode*> node;
    bool detectedDifferences = false;

    explicit MemberStamp(std::shared_ptr<QNDuplicate> read)
        : member(std::move(read)),
          valuesChangeCount(member->valuesChangeCount()),
          node(decodedNodeOf(*member)),
          detectedDifferences(hasDetectedDifferences(*member)) {}
    bool unchanged() const {
        return member->valuesChangeCount() == valuesChangeCount && decodedNodeOf(*member) == node &&
               hasDetectedDifferences(*member) == detectedDifferences;
    }
};

struct KeptFacts {
    std::shared_ptr<const ResultGroupFacts> facts;
    std::uint64_t groupValuesChangeCount = 0;
    std::uint64_t groupRelationshipsChangeCount = 0;
    std::vector<MemberStamp> members;
};

}  // namespace

std::shared_ptr<const ResultGroupFacts> keptFactsOf(QNEquivalence& group) {
    const auto* slot = group.transient(kKeptFactsKey);
    const auto* kept = slot ? std::any_cast<std::shared_ptr<const KeptFacts>>(slot) : nullptr;
    if (!kept || !*kept) return nullptr;
    const auto& facts = **kept;
    // The membership first: while it holds, the members listed are all of them, and alive.
    if (group.relationshipsChangeCount() != facts.groupRelationshipsChangeCount ||
        group.valuesChangeCount() != facts.groupValuesChangeCount) {
        return nullptr;
    }
    for (const auto& member : facts.members) {
        if (!member.unchanged()) return nullptr;
    }
    return facts.facts;
}

void keepFacts(QNEquivalence& group, std::shared_ptr<const ResultGroupFacts> facts, std::vector<std::shared_ptr<QNDuplicate>> members) {
    auto kept = std::make_shared<KeptFacts>();
    kept->facts = std::move(facts);
    kept->members.reserve(members.size());
    for (auto& member : members) kept->members.emplace_back(std::move(member));
    // Read last: reading the facts loaded what they read.
    kept->groupValuesChangeCount = group.valuesChangeCount();
    kept->groupRelationshipsChangeCount = group.relationshipsChangeCount();
    group.setTransient(kKeptFactsKey, std::shared_ptr<const KeptFacts>(std::move(kept)));
}

void forgetKeptFacts(QNEquivalence& group) { group.setTransient(kKeptFactsKey, std::any()); }

}  // namespace quorin
