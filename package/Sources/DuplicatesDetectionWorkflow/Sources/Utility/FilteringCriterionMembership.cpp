/*
 * Decides whether a group belongs to a result category by one rule, criterionAdmits, a template
 * over three facts. The overloads of filteringCriterionMatches differ in where the facts come
 * from: callbacks, a stored group read on demand, or values already read. The rule tests the kind,
 * then the node type, then the original, and returns at the first refusal, so the later facts are
 * not read for a group already refused. StoredGroupMembershipFacts remembers what it read and
 * refers to its group, so it must not outlive the group and does not notice later changes to it.
 */
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionMembership.h"

#include <algorithm>
#include <array>

#include "DuplicatesDetectionWorkflow/Sources/Utility/ResultGroups.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/StoredNodeProperties.h"

namespace quorin {

namespace {

enum class KindRequirement { any, exact, similar };

// A criterion not listed here, such as selected, puts no demand on the kind; a new exact or
// similar criterion must be added to its case or it admits groups of both kinds.
KindRequirement kindRequirementOf(FilteringCriterion criterion) {
    using C = FilteringCriterion;
    switch (criterion) {
        case C::allDuplicates:
        case C::applications:
        case C::archives:
        case C::documents:
        case C::audio:
        case C::images:
        case C::folders:
        case C::video:
        case C::other:
            return KindRequirement::exact;
        case C::allSimilars:
        case C::similarApplications:
        case C::similarImages:
        case C::similarAudio:
            return KindRequirement::similar;
        default:
            return KindRequirement::any;
    }
}

}  // namespace

const std::optional<std::vector<NodeType>>& admittedNodeTypes(FilteringCriterion criterion) {
    using T = NodeType;
    static const auto table = [] {
        // One slot per raw value, 0 to 18. A slot left unset, such as that of folders, means no
        // node-type test; an empty list would instead refuse every known type. The setter below
        // indexes without a bounds check, so the size must grow with the enum.
        std::array<std::optional<std::vector<NodeType>>, 19> made;
        const auto set = [&made](FilteringCriterion c, std::vector<NodeType> types) { made[static_cast<std::size_t>(c)] = std::move(types); };
        set(FilteringCriterion::applications, {T::macApplication, T::mobileApplication});
        set(FilteringCriterion::archives, {T::archive});
        set(FilteringCriterion::documents, {T::document});
        set(FilteringCriterion::audio, {T::audio});
        set(FilteringCriterion::images, {T::image});
        set(FilteringCriterion::video, {T::video});
        set(FilteringCriterion::other, {T::other});
        set(FilteringCriterion::similarApplications, {T::macApplication});
        set(FilteringCriterion::similarImages, {T::image});
        set(FilteringCriterion::similarAudio, {T::audio});
        return made;
    }();
    // Unlike the setter, at() throws std::out_of_range for a raw value beyond the table.
    return table.at(static_cast<std::size_t>(criterion));
}

// The rule over any facts with isSimilar(), nodeType() and originalIsFolder() read on demand.
template <typename Facts>
bool criterionAdmits(FilteringCriterion criterion, const Facts& facts) {
    using C = FilteringCriterion;
    if (criterion == C::emptyExact || criterion == C::emptySimilar) return true;
    switch (kindRequirementOf(criterion)) {
        case KindRequirement::exact:
            if (facts.isSimilar()) return false;
            break;
        case KindRequirement::similar:
            if (!facts.isSimilar()) return false;
            break;
        case KindRequirement::any:
            break;
    }
    if (const auto& types = admittedNodeTypes(criterion)) {
        const auto type = facts.nodeType();
        // An unknown type passes, so an exact group without a known type is admitted to archives,
        // documents and images alike.
        if (type && std::find(types->begin(), types->end(), *type) == types->end()) return false;
    }
    switch (criterion) {
        case C::empty:
            return false;
        case C::folders:
            // A missing original counts as not a folder: folders refuses the group and other
            // admits it. An exact group of type other whose original is a folder therefore falls
            // under folders and not under other.
            return facts.originalIsFolder().value_or(false);
        case C::other:
            return !facts.originalIsFolder().value_or(false);
        default:
            return true;
    }
}

// A callback is called only when the criterion needs its fact; an empty one throws
// std::bad_function_call at that point.
bool filteringCriterionMatches(FilteringCriterion criterion, const GroupMembershipFacts& facts) {
    return criterionAdmits(criterion, facts);
}

bool StoredGroupMembershipFacts::isSimilar() const {
    if (!isSimilar_) isSimilar_ = equivalenceKind(group_).isSimilar();
    return *isSimilar_;
}

std::optional<NodeType> StoredGroupMembershipFacts::nodeType() const {
    // The outer optional tells whether the type was read, the inner one whether it is known, so an
    // unknown type is remembered too and not asked for again.
    if (!nodeType_) nodeType_ = typeOf(group_);
    return *nodeType_;
}

std::optional<bool> StoredGroupMembershipFacts::originalIsFolder() const {
    if (!originalIsFolder_) {
        const auto original = group_.originalDuplicate();
        // Both arms yield an optional<bool>, so a missing original is stored as a fact already
        // read. Assigning a bare std::nullopt would clear the outer optional, and the dereference
        // below would be undefined.
        originalIsFolder_ = original ? std::optional<bool>(isFolder(*original)) : std::nullopt;
    }
    return *originalIsFolder_;
}

bool filteringCriterionMatches(FilteringCriterion criterion, const StoredGroupMembershipFacts& facts) {
    return criterionAdmits(criterion, facts);
}

// The facts last for this call only, so asking several criteria this way reads the group anew each
// time; one StoredGroupMembershipFacts shared between the calls avoids that.
bool filteringCriterionMatches(FilteringCriterion criterion, QNEquivalence& group) {
    return filteringCriterionMatches(criterion, StoredGroupMembershipFacts(group));
}

bool filteringCriterionMatches(FilteringCriterion criterion, const ResultGroupFacts& facts) {
    // Gives the plain fields the member functions that criterionAdmits calls. It only refers to
    // the facts, which is enough because it ends with the call.
    struct ReadFacts {
        const ResultGroupFacts& facts;
        bool isSimilar() const { return facts.isSimilar; }
        std::optional<NodeType> nodeType() const { return facts.nodeType; }
        std::optional<bool> originalIsFolder() const { return facts.originalIsFolder; }
    };
    return criterionAdmits(criterion, ReadFacts{facts});
}

}  // namespace quorin
