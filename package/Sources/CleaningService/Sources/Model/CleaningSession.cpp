/*
 * Compares, archives and restores a session, and works out from a note's actions whether a copy
 * can be put back and where it is now. The constructor prepares the archived form of the rules
 * once, and encode writes that form each time. When a session is archived through a storage,
 * isSameInFull picks the stored session that may stand in for it, and the check value is text
 * built from the policy, the rules and the fake flag.
 */
#include "CleaningService/Sources/Model/CleaningSession.h"

#include "CleaningService/Sources/Model/Actions/CleaningMovedAction.h"
#include "CleaningService/Sources/Model/Actions/CleaningReplacedAction.h"
#include "CleaningService/Sources/Model/CleaningNote.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "FileServices/Sources/ResultsStore/RawDataStorage.h"
#include "Tools/Sources/Coding.h"
#include "Tools/Sources/StorageArchiveSnapshot.h"
#include "platform/archive/Encoder.h"

namespace quorin {

namespace {

// The rules as their JSON text: what two sessions compare by (a storage's description names the
// object, not its values).
std::string rulesText(const CleaningRules& rules) {
    auto json = rules.exportJSON();
    return json ? json->dump() : std::string();
}

archive::CodablePtr archivedForm(const std::shared_ptr<const CleaningRules>& rules) {
    if (!rules) return nullptr;
    auto snapshot = StorageArchiveSnapshot::of(*rules);
    return snapshot.ok() ? archive::CodablePtr(*snapshot) : archive::CodablePtr(rules);
}

}  // namespace

// archivedForm reads the member, not the parameter, which has been moved from by then. This
// depends on rules_ being declared before archivedRules_, since members are initialised in
// declaration order.
CleaningSession::CleaningSession(std::shared_ptr<const CleaningRules> rules, CleaningPolicyPtr policy, bool isFakeRemove)
    : rules_(std::move(rules)), archivedRules_(archivedForm(rules_)), policy_(std::move(policy)), isFakeRemove_(isFakeRemove) {}

bool CleaningSession::isSameInFull(const CleaningSession& other) const {
    // The rules come last because comparing them exports both to JSON; a different policy or flag
    // settles the answer before that.
    return isEqual(other) && isFakeRemove_ == other.isFakeRemove_ && rulesText(*rules_) == rulesText(*other.rules_);
}

std::string CleaningSession::description() const {
    return "Cleaning Session " + rules_->description() + " " + policy_->description();
}

bool CleaningSession::canPutBack(const CleaningSucceededNote& note) const {
    for (const auto& action : note.actions()) {
        if (action->canRevert()) continue;
        // An action that cannot be reverted right now is still accepted if it is a move with a
        // recorded file ID or a replacement with recorded URL data. One action that meets none of
        // the tests makes the whole note false, whatever the others say.
        if (const auto* moved = dynamic_cast<const CleaningMovedAction*>(action.get()); moved && moved->destinationFileID()) continue;
        if (const auto* replaced = dynamic_cast<const CleaningReplacedAction*>(action.get()); replaced && replaced->destinationURLData()) {
            continue;
        }
        return false;
    }
    return true;
}

std::optional<FileUrl> CleaningSession::currentURL(QNDuplicate& duplicate) {
    // The cast fails for a failed note and also for no note, so both give no place. A note whose
    // put back failed passes, as its class derives from the success note.
    auto note = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(duplicate));
    if (!note) return std::nullopt;
    for (const auto& action : note->actions()) {
        if (auto url = action->currentDuplicateURL()) return url;
    }
    return std::nullopt;
}

Result<void> CleaningSession::encode(archive::Encoder& encoder) const {
    encoder.encodeObject(kRulesKey, archivedRules_);
    encoder.encodeObject(kPolicyKey, policy_);
    encoder.encodeBool(kIsFakeRemoveKey, isFakeRemove_);
    return {};
}

Result<std::shared_ptr<CleaningSession>> CleaningSession::decode(archive::Decoder& decoder) {
    auto rules = tzDecodeObject<CleaningRules>(decoder, kRulesKey);
    if (!rules.ok()) return rules.error();
    auto policy = decoder.decodeObjectOf<CleaningPolicy>(kPolicyKey, CleaningPolicy::classNames());
    if (!policy.ok()) return policy.error();
    // A null policy is refused here because isEqual, hash and description dereference it without a
    // test.
    if (!*policy) return tzMissingValueError(decoder, kPolicyKey);
    auto isFakeRemove = decoder.decodeBool(kIsFakeRemoveKey);
    if (!isFakeRemove.ok()) return isFakeRemove.error();
    // Going through the constructor also prepares the archived rules again, so a decoded session
    // can be encoded like a new one.
    return std::make_shared<CleaningSession>(std::move(*rules), std::move(*policy), *isFakeRemove);
}

archive::CodablePtr CleaningSession::substitutionForEncoding(RawDataStorage& storage) const {
    return storage.substitution(RawDataKind::CleaningSession, [this](const archive::CodablePtr& object) {
        const auto* stored = dynamic_cast<const CleaningSession*>(object.get());
        // A null object or one of another class fails the cast and is no match.
        return stored && stored->isSameInFull(*this);
    });
}

std::optional<std::string> CleaningSession::substitutionCheckValue() const {
    // The flag is part of the text, so a faked and a real session with the same policy and rules
    // get different values.
    return policy_->description() + " " + rulesText(*rules_) + (isFakeRemove_ ? " fake" : " real");
}

}  // namespace quorin
