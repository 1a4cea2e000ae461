#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"

#include <any>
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
// objects (SharedNoteSessions.h). The note's bytes are read in place and parsed once, for both the
// session's form and the decode: nothing changes the copy's values meanwhile.
Result<CleaningNotePtr> decodeStoredCleaningNote(QNDuplicate& duplicate) {
    const auto* data = std::get_if<archive::Bytes>(&duplicate.valueReference(QNDuplicate::kCleaningNoteDataKey));
    if (!data) return CleaningNotePtr();
    auto* context = duplicate.managedObjectContext();
    if (!context) return decodeNote(*data, nullptr);
    auto& shared = SharedNoteSessions::of(*context);
    auto parsed = archive::ParsedArchive::parse(*data, noteDecodeOptions().limits, shared.parsedRuns());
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
    if (note) {
        auto archived = archive::archive(note);
        if (!archived.ok()) {
            Error error(kCleaningNoteErrorDomain, kNoteNotArchived, "The cleaning note could not be archived");
            error.setUnderlying(archived.error());
            return error;
        }
        data = std::move(*archived);
    }
    duplicate.setCleaningNoteData(data);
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

bool canPutBack(QNDuplicate& duplicate) {
    auto note = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(duplicate));
    return note && note->session()->canPutBack(*note);
}

}  // namespace quorin
