#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"

#include <any>
#include <typeinfo>
#include <utility>
#include <variant>

#include "CleaningService/Sources/CleaningServiceArchiveClasses.h"
#include "CleaningService/Sources/Model/NoteSessionForm.h"
#include "CleaningService/Sources/Model/SharedNoteSessions.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "platform/archive/ParsedArchive.h"

namespace quorin {

namespace {

// What the cache holds for note data that does not decode; never archived.
class UndecodableCleaningNote final : public archive::Codable {
public:
    std::string archiveClassName() const override { return "CleaningService.UndecodableCleaningNote"; }
    Result<void> encode(archive::Encoder&) const override {
        return Error(kCleaningNoteErrorDomain, kUndecodableNoteKept, "An undecodable note is never archived");
    }
};

// The options of every note decode, made once per thread: an allow-list copied and freed again
// for each note was a tenth of reading one. Only their context changes, for one decode at a time
// (decodeNote).
archive::DecodeOptions& noteDecodeOptions() {
    thread_local archive::DecodeOptions options = [] {
        registerCleaningServiceArchiveClasses();
        archive::DecodeOptions made;
        made.allowedClasses = CleaningNote::classNames();
        return made;
    }();
    return options;
}

// Gives the note options the context of one decode and puts back the one they had, so that a note
// decoded while another is being decoded leaves the outer decode its own.
class NoteDecodeContext {
public:
    explicit NoteDecodeContext(std::any context) : previous_(std::exchange(noteDecodeOptions().context, std::move(context))) {}
    ~NoteDecodeContext() { noteDecodeOptions().context = std::move(previous_); }
    NoteDecodeContext(const NoteDecodeContext&) = delete;
    NoteDecodeContext& operator=(const NoteDecodeContext&) = delete;

private:
    std::any previous_;
};

// Bytes or a parsed archive decoded as a note, with the session it names when that is known.
template <typename Archived>
Result<CleaningNotePtr> decodeNote(Archived&& archived, CleaningSessionPtr knownSession) {
    const NoteDecodeContext context(knownSession ? std::any(KnownNoteSession{std::move(knownSession)}) : std::any());
    auto note = archive::unarchiveAs<CleaningNote>(std::forward<Archived>(archived), noteDecodeOptions());
    if (!note.ok()) return note.error();
    if (!*note) return archive::archiveError(archive::kMissingValue, "cleaning note data holds nil");
    return CleaningNotePtr(*note);
}

// The copies of one clean share the session their notes archived alike, and the parse of its
// objects (SharedNoteSessions.h). The note's bytes are parsed once, for both the session's form and
// the decode.
Result<CleaningNotePtr> decodeCleaningNoteOfContext(const archive::Bytes& data, objectstore::ManagedObjectContext* context) {
    if (!context) return decodeNote(data, nullptr);
    auto& shared = SharedNoteSessions::of(*context);
    auto parsed = archive::ParsedArchive::parse(data, noteDecodeOptions().limits, shared.parsedRuns());
    if (!parsed.ok()) return parsed.error();
    CleaningSessionPtr known;
    std::optional<NoteSessionForm::Written> newForm;
    if (const auto form = NoteSessionForm::of(parsed->tree())) {
        const NoteSessionForm::Source* foundFrom = nullptr;
        known = shared.find(*form, &foundFrom);
        // Written out before the decode takes the parsed tree.
        if (!known) newForm = form->written();
        const NoteSessionForm::Source* stretch = known ? foundFrom : (newForm && newForm->source ? &*newForm->source : nullptr);
        if (stretch && parsed->tree().runsReused() == 0) shared.keepParsedRun(parsed->tree(), *stretch);
    }
    auto decoded = decodeNote(std::move(*parsed), known);
    if (newForm && decoded.ok() && *decoded) shared.keep(std::move(*newForm), (*decoded)->session());
    return decoded;
}

// The copy's note bytes are read in place: nothing changes the copy's values meanwhile.
Result<CleaningNotePtr> decodeStoredCleaningNote(QNDuplicate& duplicate) {
    const auto* data = std::get_if<archive::Bytes>(&duplicate.valueReference(QNDuplicate::kCleaningNoteDataKey));
    if (!data) return CleaningNotePtr();
    return decodeCleaningNoteOfContext(*data, duplicate.managedObjectContext());
}

// What the result counts tell of a note. The note classes are final below the success note, so
// the exact type tells what a cast would, without the cast's search of the notes' class graph.
std::optional<CleaningNoteOutcome> outcomeOf(const CleaningNotePtr& note) {
    if (!note) return std::nullopt;
    if (!note->isSuccessful()) return CleaningNoteOutcome::failedToClean;
    const auto& instance = *note;
    if (typeid(instance) == typeid(RevertingFailedCleaningNote)) return CleaningNoteOutcome::failedToRevert;
    return CleaningNoteOutcome::cleaned;
}

archive::CodablePtr cachedNoteObject(QNDuplicate& duplicate) {
    auto& slot = duplicate.privateCleaningNote();
    if (slot.shouldFetch()) {
        auto decoded = decodeStoredCleaningNote(duplicate);
        if (decoded.ok()) {
            slot.finishFetch(archive::CodablePtr(*decoded));
        } else {
            Logger::instance().logError(decoded.error(), "QNDuplicate", std::optional<std::string>("Reading cleaning note"),
                                        std::nullopt);
            slot.finishFetch(archive::CodablePtr(std::make_shared<UndecodableCleaningNote>()));
        }
    }
    const auto& value = slot.value();
    return value ? *value : nullptr;
}

}  // namespace

Result<CleaningNotePtr> decodeCleaningNote(const std::optional<archive::Bytes>& data) {
    if (!data) return CleaningNotePtr();
    return decodeNote(*data, nullptr);
}

CleaningNotePtr cleaningNote(QNDuplicate& duplicate) {
    return std::dynamic_pointer_cast<const CleaningNote>(cachedNoteObject(duplicate));
}

bool hasUndecodableCleaningNote(QNDuplicate& duplicate) {
    return dynamic_cast<const UndecodableCleaningNote*>(cachedNoteObject(duplicate).get()) != nullptr;
}

Result<void> setCleaningNote(QNDuplicate& duplicate, const CleaningNotePtr& note) {
    if (hasUndecodableCleaningNote(duplicate)) {
        return Error(kCleaningNoteErrorDomain, kUndecodableNoteKept,
                     "The stored cleaning note does not decode and is kept as it is");
    }
    std::optional<archive::Bytes> data;
    std::optional<CleaningNoteOutcome> decodedOutcome;
    if (note) {
        auto archived = archive::archive(note);
        if (!archived.ok()) {
            Error error(kCleaningNoteErrorDomain, kNoteNotArchived, "The cleaning note could not be archived");
            error.setUnderlying(archived.error());
            return error;
        }
        data = std::move(*archived);
        // The facts tell what a later read of these bytes will decode, so they are taken from the
        // bytes decoded, not from the note: bytes that do not decode get none, and count as they
        // always did. The copies of one clean share their session's decode, so this costs the
        // note's own parts.
        if (auto decoded = decodeCleaningNoteOfContext(*data, duplicate.managedObjectContext()); decoded.ok()) {
            decodedOutcome = outcomeOf(*decoded);
        }
    }
    duplicate.setCleaningNoteData(data, decodedOutcome);
    // Setting the data empties the slot; the note is its decoded form.
    duplicate.privateCleaningNote() = FetchableValue<archive::CodablePtr>::fetchSucceeded(archive::CodablePtr(note));
    return {};
}

std::optional<Error> cleaningError(QNDuplicate& duplicate) {
    auto note = std::dynamic_pointer_cast<const CleaningFailedNote>(cleaningNote(duplicate));
    if (!note) return std::nullopt;
    return note->error();
}

std::optional<Error> revertingError(QNDuplicate& duplicate) {
    auto note = std::dynamic_pointer_cast<const RevertingFailedCleaningNote>(cleaningNote(duplicate));
    if (!note) return std::nullopt;
    return note->reversionError().toError();
}

bool isCleaned(QNDuplicate& duplicate) {
    return std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(duplicate)) != nullptr;
}

bool shouldExist(QNDuplicate& duplicate) { return !isCleaned(duplicate); }

bool didTryToClean(QNDuplicate& duplicate) { return cachedNoteObject(duplicate) != nullptr; }

std::optional<CleaningNoteOutcome> cleaningNoteOutcome(QNDuplicate& duplicate) {
    // A note already in memory answers without hashing its bytes.
    if (duplicate.privateCleaningNote().shouldFetch()) {
        if (auto stored = duplicate.storedCleaningNoteOutcome()) return stored;
    }
    return outcomeOf(cleaningNote(duplicate));
}

bool canPutBack(QNDuplicate& duplicate) {
    auto note = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(duplicate));
    return note && note->session()->canPutBack(*note);
}

}  // namespace quorin
