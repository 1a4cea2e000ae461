/*
 * Gives notes with an equal archived form the session decoded for the first of them, trying the
 * cheapest comparison first. A decode asks find, and on a miss hands its result to keep; both
 * steer later searches through lastFound_, which stays a valid index because kept_ only grows.
 * Parsed runs are held apart from the sessions, in a small ring of their own.
 */
#include "CleaningService/Sources/Model/SharedNoteSessions.h"

#include <algorithm>
#include <memory>

#include "platform/archive/WireFormat.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

namespace {

constexpr const char* kSharedNoteSessionsUserInfoKey = "CleaningService.SharedNoteSessions";

}  // namespace

// Shifting by 64 would be undefined, so 64 bits or more take the full mask; 4 bits give 0xF, and 0
// bits put every form in one bucket.
SharedNoteSessions::SharedNoteSessions(unsigned hashBits)
    : hashMask_(hashBits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hashBits) - 1) {}

SharedNoteSessions& SharedNoteSessions::of(objectstore::ManagedObjectContext& context) {
    auto& slot = context.userInfo()[kSharedNoteSessionsUserInfoKey];
    auto* kept = std::any_cast<std::shared_ptr<SharedNoteSessions>>(&slot);
    if (!kept || !*kept) {
        slot = std::make_shared<SharedNoteSessions>();
        // The assignment put a new object into the slot, so the pointer has to be taken again.
        kept = std::any_cast<std::shared_ptr<SharedNoteSessions>>(&slot);
    }
    return **kept;
}

CleaningSessionPtr SharedNoteSessions::find(const NoteSessionForm& form, const NoteSessionForm::Source** foundFrom) {
    if (foundFrom) *foundFrom = nullptr;
    if (kept_.empty()) return nullptr;
    const Kept& last = kept_[lastFound_];
    const auto source =
        std::find_if(last.sources.begin(), last.sources.end(), [&form](const auto& source) { return form.isWrittenFrom(source); });
    if (source != last.sources.end()) {
        if (foundFrom) *foundFrom = &*source;
        return last.session;
    }
    if (form.matches(last.form)) return foundByWalk(lastFound_, form, foundFrom);
    const auto hash = form.hash();
    if (!hash) return nullptr;
    // The hash only narrows the search: a form in the same bucket must still match in full, so a
    // collision costs a walk but never returns a wrong session.
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        if (i == lastFound_ || !sameBucket(*hash, kept_[i]) || !form.matches(kept_[i].form)) continue;
        lastFound_ = i;
        return foundByWalk(i, form, foundFrom);
    }
    return nullptr;
}

CleaningSessionPtr SharedNoteSessions::foundByWalk(std::size_t index, const NoteSessionForm& form,
                                                   const NoteSessionForm::Source** foundFrom) {
    auto& kept = kept_[index];
    if (kept.sources.size() < kMaximumSourcesPerForm) {
        if (auto source = form.source()) {
            kept.sources.push_back(std::move(*source));
            // Taken after the push, which may move the sources already there. With the list full,
            // foundFrom stays null though a session is returned.
            if (foundFrom) *foundFrom = &kept.sources.back();
        }
    }
    return kept.session;
}

void SharedNoteSessions::keepParsedRun(const archive::CborTree& note, const NoteSessionForm::Source& source) {
    auto run = note.runOf(archive::wire::kObjectsKey, source.firstObject, source.lastObject);
    if (!run) return;
    if (runs_.size() < kMaximumParsedRuns) {
        runs_.push_back(std::move(*run));
        return;
    }
    // Slots are overwritten in the order they were filled: with four runs kept, the fifth replaces
    // slot 0, the sixth slot 1.
    runs_[nextRunReplaced_] = std::move(*run);
    nextRunReplaced_ = (nextRunReplaced_ + 1) % kMaximumParsedRuns;
}

void SharedNoteSessions::keep(NoteSessionForm::Written form, const CleaningSessionPtr& session) {
    if (!session || kept_.size() >= kMaximumKept) return;
    // Hashed before the text is moved into the kept entry below.
    const auto hash = NoteSessionForm::hashOf(form.text);
    const bool known =
        std::any_of(kept_.begin(), kept_.end(), [&](const Kept& kept) { return sameBucket(hash, kept) && kept.form == form.text; });
    if (known) return;
    Kept kept{std::move(form.text), {}, hash, session};
    if (form.source) kept.sources.push_back(std::move(*form.source));
    kept_.push_back(std::move(kept));
    lastFound_ = kept_.size() - 1;
}

}  // namespace quorin
