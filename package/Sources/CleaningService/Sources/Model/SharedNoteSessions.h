#pragma once
// Every note archives its session in full, so the copies of one clean hold the same session bytes
// many times over. Decoding each of them made a restored clean pay, per copy, for a rules storage
// and its change observation. A context therefore keeps the sessions its notes decoded, under the
// canonical form of their archived object graph (NoteSessionForm.h), and a later note whose session
// has the same form gets the same (immutable) session instead of a new decode: the decode reads
// nothing else, so it would have given an equal session.
//
// The notes of one clean are mostly read one after another, so a note is compared with the form
// found last first: with the bytes that form was found in before (NoteSessionForm::Source; the
// notes of one clean are archived alike, each kind of note with the session's objects at a place of
// its own), a comparison of a few hundred bytes, then by one walk of its session's graph. Another
// form costs a walk for its hash and one more per kept form of that hash. A note found by a walk
// adds its bytes to its form's (a few per form). Keeping costs the form written out once.
//
// Most of a note's parse is its session's objects, read again for every note. The objects a session
// was found or kept from are therefore also kept as parsed (CborTree::ParsedRun, a few per context),
// and a later note whose object table holds the same bytes at the same place copies them instead of
// reading them: the same parse for less, whatever the note holds.
//
// Used on the context's queue, as the notes are.

#include <cstddef>
#include <cstdint>
#include <span>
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
    // Byte sources kept per form: one or two for each kind of note of a clean.
    static constexpr std::size_t kMaximumSourcesPerForm = 8;
    // Parsed runs kept: one for each kind of note of a clean; each is tried at every parse.
    static constexpr std::size_t kMaximumParsedRuns = 4;

    // `hashBits`: how many bits of the forms' hashes tell kept forms apart before they are
    // compared in full (fewer make forms collide, for tests of that).
    explicit SharedNoteSessions(unsigned hashBits = 64);

    // The sessions of `context`, made on first use and kept in its userInfo.
    static SharedNoteSessions& of(objectstore::ManagedObjectContext& context);

    // The session kept under a form equal to `form`'s; none when no form is, or `form` has none.
    // `foundFrom`, when given, is set to the stretch of the note's object table the session was
    // found from (until the next find), or null when it is not known.
    CleaningSessionPtr find(const NoteSessionForm& form, const NoteSessionForm::Source** foundFrom = nullptr);
    // Keeps `session` under the written `form`, unless an equal form is kept already.
    void keep(NoteSessionForm::Written form, const CleaningSessionPtr& session);

    // The runs to parse the next note with (CborTree::parse).
    std::span<const archive::CborTree::ParsedRun> parsedRuns() const { return runs_; }
    // Keeps the stretch `source` names of `note`'s object table as parsed, in place of the oldest
    // run when there are as many as kept.
    void keepParsedRun(const archive::CborTree& note, const NoteSessionForm::Source& source);

private:
    struct Kept {
        std::string form;
        std::vector<NoteSessionForm::Source> sources;
        std::uint64_t hash = 0;
        CleaningSessionPtr session;
    };
    bool sameBucket(std::uint64_t hash, const Kept& kept) const { return ((hash ^ kept.hash) & hashMask_) == 0; }
    // The session of kept form `index`, which `form` was found equal to by a walk.
    CleaningSessionPtr foundByWalk(std::size_t index, const NoteSessionForm& form, const NoteSessionForm::Source** foundFrom);

    std::vector<Kept> kept_;
    std::size_t lastFound_ = 0;
    std::vector<archive::CborTree::ParsedRun> runs_;
    std::size_t nextRunReplaced_ = 0;
    std::uint64_t hashMask_;
};

}  // namespace quorin
