#pragma once
// Every note archives its session in full, so the copies of one clean hold the same session bytes
// many times over. Decoding each of them made a restored clean pay, per copy, for a rules storage
// and its change observation. A context therefore keeps the sessions its notes decoded, under the
// canonical form of their archived object graph, and a later note whose session has the same form
// gets the same (immutable) session instead of a new decode: the decode reads nothing else, so it
// would have given an equal session.
//
// Used on the context's queue, as the notes are.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "CleaningService/Sources/Model/CleaningSession.h"
#include "platform/archive/CborTree.h"

namespace quorin {

namespace objectstore {
class ManagedObjectContext;
}

// Handed to a note's decode (DecodeOptions::context): the session its archive names, already
// decoded from an archived form equal to it.
struct KnownNoteSession {
    CleaningSessionPtr session;
};

class SharedNoteSessions {
public:
    // Enough for every session of a results store; past it new forms are decoded and not kept.
    static constexpr std::size_t kMaximumKept = 256;

    // The sessions of `context`, made on first use and kept in its userInfo.
    static SharedNoteSessions& of(objectstore::ManagedObjectContext& context);

    // The canonical form of the object graph under the root object's "session" key of a parsed
    // note archive (parsed once, for this and the note's decode); none when it is not a note
    // archive naming a session object.
    static std::optional<std::string> sessionForm(const archive::CborTree& note);

    CleaningSessionPtr find(const std::string& form) const;
    void keep(const std::string& form, const CleaningSessionPtr& session);

private:
    std::map<std::string, CleaningSessionPtr, std::less<>> sessions_;
};

}  // namespace quorin
