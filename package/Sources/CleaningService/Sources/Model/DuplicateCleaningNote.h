#pragma once
// What the rest of the system asks of a stored copy about its cleaning, read from the note archived
// in its `cleaningNoteData` and cached in its privateCleaningNote() slot (which empties whenever the
// data changes).
//
// A copy has no note (no data), a note, or note data that does not decode. The last is kept apart
// from "no note": such a copy is never picked up by a clean or a put back and its data is never
// overwritten, since it may be the only record of where the file went. It counts as tried
// (didTryToClean) but neither cleaned nor failed, and it is logged once per decode.
//
// Used on the copy's context queue.

#include <optional>

#include "CleaningService/Sources/Model/CleaningNote.h"
#include "FileModel/Sources/CoreData/CleaningNoteFacts.h"
#include "platform/error/Result.h"

namespace quorin {

class QNDuplicate;

inline constexpr const char* kCleaningNoteErrorDomain = "CleaningService.CleaningNote";
enum CleaningNoteErrorCode : std::int64_t {
    kUndecodableNoteKept = 1,  // the copy's note data does not decode and is not replaced
    kNoteNotArchived = 2,      // the note could not be archived
};

CleaningNotePtr cleaningNote(QNDuplicate& duplicate);
bool hasUndecodableCleaningNote(QNDuplicate& duplicate);
// Archives the note into `cleaningNoteData` (none clears it) and caches it. Refused, leaving the
// copy as it was, when the stored data does not decode or the note cannot be archived.
Result<void> setCleaningNote(QNDuplicate& duplicate, const CleaningNotePtr& note);

// The error of a failure note.
std::optional<Error> cleaningError(QNDuplicate& duplicate);
// The reversion error of a reverting-failed note, as an error value.
std::optional<Error> revertingError(QNDuplicate& duplicate);
// The note is a success note (a reverting-failed note is one).
bool isCleaned(QNDuplicate& duplicate);
// The file is expected on disk: the copy is not cleaned.
bool shouldExist(QNDuplicate& duplicate);
// The copy has note data, decodable or not.
bool didTryToClean(QNDuplicate& duplicate);
// What cleaningNote() would tell of the clean: none without a (decodable) note, else whether it
// failed, succeeded, or succeeded and then failed to be put back. Answered from the copy's stored
// facts (CleaningNoteFacts.h) when they were written with its note's bytes, without decoding the
// note; else from the note, decoded as cleaningNote() decodes it.
std::optional<CleaningNoteOutcome> cleaningNoteOutcome(QNDuplicate& duplicate);
// A success note whose session can undo every action of it.
bool canPutBack(QNDuplicate& duplicate);

// The note bytes of a copy decoded on their own: the note, none for no data, an error for data
// that does not decode.
Result<CleaningNotePtr> decodeCleaningNote(const std::optional<archive::Bytes>& data);

}  // namespace quorin
