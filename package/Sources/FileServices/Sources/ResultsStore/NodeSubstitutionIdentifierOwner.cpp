/*
 * Answers which copy replaced a stored one by fetching its cleaning note, through the registered
 * reader or else from the copy's cache, and asking the note for the identifier. The reader sits in
 * one mutex-guarded slot shared by the process.
 */
#include "FileServices/Sources/ResultsStore/NodeSubstitutionIdentifierOwner.h"

#include <mutex>

#include "FileModel/Sources/CoreData/QNDuplicate.h"

namespace quorin {

namespace {

struct RegisteredReader {
    std::mutex mutex;
    CleaningNoteReader reader;
};

RegisteredReader& registered() {
    static RegisteredReader* const instance = new RegisteredReader();  // lives until the process ends
    return *instance;
}

archive::CodablePtr cachedCleaningNote(QNDuplicate& duplicate) {
    const auto& note = duplicate.privateCleaningNote().value();
    return note ? *note : nullptr;
}

}  // namespace

void setCleaningNoteReader(CleaningNoteReader reader) {
    auto& slot = registered();
    std::lock_guard lock(slot.mutex);
    slot.reader = std::move(reader);
}

std::optional<std::int64_t> substitutionIdentifierOf(QNDuplicate& duplicate) {
    // The reader is copied under the lock and called after its release, so a slow reader blocks
    // nobody and one that sets a new reader cannot deadlock.
    CleaningNoteReader reader;
    {
        auto& slot = registered();
        std::lock_guard lock(slot.mutex);
        reader = slot.reader;
    }
    const auto note = reader ? reader(duplicate) : cachedCleaningNote(duplicate);
    // The cast gives null both for a missing note and for a note of another class, so both answer
    // none.
    const auto* owner = dynamic_cast<const NodeSubstitutionIdentifierOwner*>(note.get());
    return owner ? owner->substitutionIdentifier() : std::nullopt;
}

}  // namespace quorin
