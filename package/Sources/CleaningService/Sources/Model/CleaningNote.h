#pragma once
// What a clean or a put back did to one copy, with the session it was done in; kept as the keyed
// archive of the note in the copy's `cleaningNoteData`.
//
// | class                       | base                  | archived keys (in order)                        | isSuccessful |
// | CleaningSucceededNote       | CleaningNote          | "session", "actions"                            | true         |
// | CleaningFailedNote          | CleaningNote          | "session", "error" (ArchivedError.h),           | false        |
// |                             |                       | "actions" (only when some still stand)          |              |
// | RevertingFailedCleaningNote | CleaningSucceededNote | "session", "actions", "reversionError" (a code) | true         |
//
// A RevertingFailedCleaningNote takes the place of a success note whose put back failed: the file
// is still removed and the actions are kept, so put back can be tried again. A "reversionError"
// that is absent or no known code reads as `undefined`. Every other key is required.
//
// A success note names, for the differences of its group, the copy its first hard-link action
// replaced it with (NodeSubstitutionIdentifierOwner).

#include <memory>

#include "CleaningService/Sources/Model/Actions/CleaningAction.h"
#include "CleaningService/Sources/Model/CleaningError.h"
#include "CleaningService/Sources/Model/CleaningSession.h"
#include "FileServices/Sources/ResultsStore/NodeSubstitutionIdentifierOwner.h"

namespace quorin {

class CleaningNote : public archive::Codable {
public:
    static constexpr const char* kSessionKey = "session";

    const CleaningSessionPtr& session() const { return session_; }
    virtual bool isSuccessful() const = 0;
    Result<void> encode(archive::Encoder& encoder) const override;

    // The archive names of the three note classes: what a copy's note data admits at its root.
    static const archive::AllowedClasses& classNames();

protected:
    explicit CleaningNote(CleaningSessionPtr session) : session_(std::move(session)) {}
    static Result<CleaningSessionPtr> decodeSession(const archive::Decoder& decoder);

private:
    CleaningSessionPtr session_;
};

using CleaningNotePtr = std::shared_ptr<const CleaningNote>;

class CleaningSucceededNote : public CleaningNote, public NodeSubstitutionIdentifierOwner {
public:
    static constexpr const char* kArchiveClassName = "CleaningSucceededNote";
    static constexpr const char* kActionsKey = "actions";

    CleaningSucceededNote(CleaningActions actions, CleaningSessionPtr session)
        : CleaningNote(std::move(session)), actions_(std::move(actions)) {}

    const CleaningActions& actions() const { return actions_; }
    bool isSuccessful() const override { return true; }
    // The identifier of the copy the first hard-link action replaced this one with.
    std::optional<std::int64_t> substitutionIdentifier() const override;

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<CleaningSucceededNote>> decode(archive::Decoder& decoder);

    // Reads and writes a list of actions under "actions".
    static void encodeActions(archive::Encoder& encoder, const CleaningActions& actions);
    static Result<CleaningActions> decodeActions(const archive::Decoder& decoder);

private:
    CleaningActions actions_;
};

class CleaningFailedNote final : public CleaningNote {
public:
    static constexpr const char* kArchiveClassName = "CleaningFailedNote";
    static constexpr const char* kErrorKey = "error";

    CleaningFailedNote(Error error, CleaningSessionPtr session, CleaningActions actionsInEffect = {})
        : CleaningNote(std::move(session)), error_(std::move(error)), actionsInEffect_(std::move(actionsInEffect)) {}

    const Error& error() const { return error_; }
    // The actions that failed to be undone after the failure and still stand (a copy left in the
    // Trash); archived under "actions" only when there are any.
    const CleaningActions& actionsInEffect() const { return actionsInEffect_; }
    bool isSuccessful() const override { return false; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<CleaningFailedNote>> decode(archive::Decoder& decoder);

private:
    Error error_;
    CleaningActions actionsInEffect_;
};

class RevertingFailedCleaningNote final : public CleaningSucceededNote {
public:
    static constexpr const char* kArchiveClassName = "RevertingFailedCleaningNote";
    static constexpr const char* kReversionErrorKey = "reversionError";

    RevertingFailedCleaningNote(CleaningActions actions, CleaningSessionPtr session, CleaningError reversionError)
        : CleaningSucceededNote(std::move(actions), std::move(session)), reversionError_(reversionError) {}

    CleaningError reversionError() const { return reversionError_; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<RevertingFailedCleaningNote>> decode(archive::Decoder& decoder);

private:
    CleaningError reversionError_;
};

}  // namespace quorin
