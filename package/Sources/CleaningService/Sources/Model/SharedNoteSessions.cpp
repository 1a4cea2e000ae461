#include "CleaningService/Sources/Model/SharedNoteSessions.h"

#include <algorithm>
#include <memory>

#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

namespace {

constexpr const char* kSharedNoteSessionsUserInfoKey = "CleaningService.SharedNoteSessions";

}  // namespace

SharedNoteSessions::SharedNoteSessions(unsigned hashBits)
    : hashMask_(hashBits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hashBits) - 1) {}

SharedNoteSessions& SharedNoteSessions::of(objectstore::ManagedObjectContext& context) {
    auto& slot = context.userInfo()[kSharedNoteSessionsUserInfoKey];
    auto* kept = std::any_cast<std::shared_ptr<SharedNoteSessions>>(&slot);
    if (!kept || !*kept) {
        slot = std::make_shared<SharedNoteSessions>();
        kept = std::any_cast<std::shared_ptr<SharedNoteSessions>>(&slot);
    }
    return **kept;
}

CleaningSessionPtr SharedNoteSessions::find(const NoteSessionForm& form) {
    if (kept_.empty()) return nullptr;
    if (form.matches(kept_[lastFound_].form)) return kept_[lastFound_].session;
    const auto hash = form.hash();
    if (!hash) return nullptr;
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        if (i == lastFound_ || !sameBucket(*hash, kept_[i]) || !form.matches(kept_[i].form)) continue;
        lastFound_ = i;
        return kept_[i].session;
    }
    return nullptr;
}

void SharedNoteSessions::keep(std::string form, const CleaningSessionPtr& session) {
    if (!session || kept_.size() >= kMaximumKept) return;
    const auto hash = NoteSessionForm::hashOf(form);
    const bool known = std::any_of(kept_.begin(), kept_.end(), [&](const Kept& kept) { return sameBucket(hash, kept) && kept.form == form; });
    if (known) return;
    kept_.push_back({std::move(form), hash, session});
    lastFound_ = kept_.size() - 1;
}

}  // namespace quorin
