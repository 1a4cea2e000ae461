#pragma once
// Every note archives its session in full, so the copies of one clean hold the same session bytes
// many times over. Decoding each of them made a restored clean pay, per copy, for a rules storage
// and its change observation. A context therefore keeps the sessions its notes decoded, under the
// canonical form of their archived object graph (NoteSessionForm.h), and a later note whose session
// has the same form gets the same (immutable) session instead of a new decode: the decode reads
// nothing else, so it would have given an equal session.
//
// Looking a note up costs one walk of its session's graph, compared as it goes with the form found
// last (the notes of one clean are mostly read one after another); another form costs a walk for
// its hash and one more per kept form of that hash. Keeping costs the form written out once.
//
// Used on the context's queue, as the notes are.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CleaningService/Sources/Model/CleaningSession.h"
#include "CleaningService/Sources/Model/NoteSessionForm.h"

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

    // `hashBits`: how many bits of the forms' hashes tell kept forms apart before they are
    // compared in full (fewer make forms collide, for tests of that).
    explicit SharedNoteSessions(unsigned hashBits = 64);

    // The sessions of `context`, made on first use and kept in its userInfo.
    static SharedNoteSessions& of(objectstore::ManagedObjectContext& context);

    // The session kept under a form equal to `form`'s; none when no form is, or `form` has none.
    CleaningSessionPtr find(const NoteSessionForm& form);
    // Keeps `session` under the written `form`, unless an equal form is kept already.
    void keep(std::string form, const CleaningSessionPtr& session);

private:
    struct Kept {
        std::string form;
        std::uint64_t hash = 0;
        CleaningSessionPtr session;
    };
    bool sameBucket(std::uint64_t hash, const Kept& kept) const { return ((hash ^ kept.hash) & hashMask_) == 0; }

    std::vector<Kept> kept_;
    std::size_t lastFound_ = 0;
    std::uint64_t hashMask_;
};

}  // namespace quorin
