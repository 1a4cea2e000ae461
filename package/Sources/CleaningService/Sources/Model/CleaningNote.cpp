/*
 * Writes the three kinds of cleaning note to a keyed archive and reads them back. Encoding goes
 * from the base outwards: each class first runs its base's encode, which puts the session in, and
 * then adds its own keys. Decoding reads everything before the note exists, since a note gets its
 * values only through its constructor; the first read that fails ends it with that error. One
 * writer and one reader of action lists serve all three classes, so the list has the same form in
 * each.
 */
#include "CleaningService/Sources/Model/CleaningNote.h"

#include "CleaningService/Sources/Model/Actions/CleaningReplacedAction.h"
#include "CleaningService/Sources/Model/ArchivedError.h"
#include "CleaningService/Sources/Model/SharedNoteSessions.h"
#include "Tools/Sources/Coding.h"
#include "platform/archive/Encoder.h"
#include "platform/archive/Item.h"

namespace quorin {

const archive::AllowedClasses& CleaningNote::classNames() {
    static const archive::AllowedClasses names = {
        CleaningSucceededNote::kArchiveClassName,
        CleaningFailedNote::kArchiveClassName,
        RevertingFailedCleaningNote::kArchiveClassName,
    };
    return names;
}

Result<void> CleaningNote::encode(archive::Encoder& encoder) const {
    encoder.encodeObject(kSessionKey, session_);
    return {};
}

Result<CleaningSessionPtr> CleaningNote::decodeSession(const archive::Decoder& decoder) {
    // The pointer form of any_cast gives null when the context holds something else, so an
    // ordinary decoder falls through to the archive. With a known session the "session" key is not
    // read at all, and notes decoded in that context share the one object.
    if (const auto* known = std::any_cast<KnownNoteSession>(&decoder.context()); known && known->session) return known->session;
    auto session = tzDecodeObject<CleaningSession>(decoder, kSessionKey);
    if (!session.ok()) return session.error();
    return CleaningSessionPtr(*session);
}

// --- succeeded

std::optional<std::int64_t> CleaningSucceededNote::substitutionIdentifier() const {
    // List order decides: with a move, a link to 7 and a link to 9, the result is 7. Actions of
    // other kinds are passed over.
    for (const auto& action : actions_) {
        if (const auto* link = dynamic_cast<const CleaningReplacedWithHardlinkAction*>(action.get())) return link->originalID();
    }
    return std::nullopt;
}

Result<void> CleaningSucceededNote::encode(archive::Encoder& encoder) const {
    if (auto base = CleaningNote::encode(encoder); !base) return base;
    encodeActions(encoder, actions_);
    return {};
}

void CleaningSucceededNote::encodeActions(archive::Encoder& encoder, const CleaningActions& actions) {
    archive::ItemArray items;
    items.reserve(actions.size());
    // Each element is stored as a CodablePtr because decodeActions looks for exactly that type in
    // the list. An empty list is still written, as a list of no items, so that it differs from a
    // missing key.
    for (const auto& action : actions) items.emplace_back(archive::CodablePtr(action));
    encoder.encodeItem(kActionsKey, archive::Item(std::move(items)));
}

Result<CleaningActions> CleaningSucceededNote::decodeActions(const archive::Decoder& decoder) {
    auto item = decoder.decodeItem(kActionsKey, CleaningAction::classNames());
    // Three cases are told apart: a read that failed, a key with no value, and a value that is not
    // a list. An empty list is none of these and gives no actions.
    if (!item.ok()) return item.error();
    if (!*item) return tzMissingValueError(decoder, kActionsKey);
    const auto* items = (*item)->get<archive::ItemArray>();
    if (!items) return archive::archiveError(archive::kTypeMismatch, "actions is not a list");
    CleaningActions actions;
    actions.reserve(items->size());
    for (const auto& element : *items) {
        const auto* object = element.get<archive::CodablePtr>();
        auto action = object ? std::dynamic_pointer_cast<const CleaningAction>(*object) : nullptr;
        // One bad element fails the whole list: with three elements of which the second is null or
        // another class, the caller gets an error, not the two good actions.
        if (!action) return archive::archiveError(archive::kTypeMismatch, "actions holds something that is no action");
        actions.push_back(std::move(action));
    }
    return actions;
}

Result<std::shared_ptr<CleaningSucceededNote>> CleaningSucceededNote::decode(archive::Decoder& decoder) {
    auto session = decodeSession(decoder);
    if (!session.ok()) return session.error();
    auto actions = decodeActions(decoder);
    if (!actions.ok()) return actions.error();
    return std::make_shared<CleaningSucceededNote>(std::move(*actions), std::move(*session));
}

// --- failed

Result<void> CleaningFailedNote::encode(archive::Encoder& encoder) const {
    if (auto base = CleaningNote::encode(encoder); !base) return base;
    // The error travels inside an ArchivedError, and decode takes it out again before it builds
    // the note.
    encoder.encodeObject(kErrorKey, std::make_shared<ArchivedError>(error_));
    if (!actionsInEffect_.empty()) CleaningSucceededNote::encodeActions(encoder, actionsInEffect_);
    return {};
}

Result<std::shared_ptr<CleaningFailedNote>> CleaningFailedNote::decode(archive::Decoder& decoder) {
    auto session = decodeSession(decoder);
    if (!session.ok()) return session.error();
    auto error = tzDecodeObject<ArchivedError>(decoder, kErrorKey);
    if (!error.ok()) return error.error();
    CleaningActions inEffect;
    // The key has to be tested first, because decodeActions treats a missing one as an error,
    // while here it means that no action still stands. A list that is present but malformed still
    // fails the note.
    if (decoder.contains(CleaningSucceededNote::kActionsKey)) {
        auto actions = CleaningSucceededNote::decodeActions(decoder);
        if (!actions.ok()) return actions.error();
        inEffect = std::move(*actions);
    }
    return std::make_shared<CleaningFailedNote>((*error)->error(), std::move(*session), std::move(inEffect));
}

// --- reverting failed

Result<void> RevertingFailedCleaningNote::encode(archive::Encoder& encoder) const {
    // The base here is the success note, so this one call writes both the session and the actions.
    if (auto base = CleaningSucceededNote::encode(encoder); !base) return base;
    encoder.encodeInt64(kReversionErrorKey, reversionError_.rawValue());
    return {};
}

Result<std::shared_ptr<RevertingFailedCleaningNote>> RevertingFailedCleaningNote::decode(archive::Decoder& decoder) {
    auto session = decodeSession(decoder);
    if (!session.ok()) return session.error();
    auto actions = decodeActions(decoder);
    if (!actions.ok()) return actions.error();
    auto code = decoder.decodeInt64(kReversionErrorKey);
    // Only a failed read stops the decode; the number itself is not checked here but left to
    // fromStoredValue.
    if (!code.ok()) return code.error();
    return std::make_shared<RevertingFailedCleaningNote>(std::move(*actions), std::move(*session),
                                                         CleaningError::fromStoredValue(*code));
}

}  // namespace quorin
