#include "DuplicatesDetectionWorkflow/Sources/Utility/DuplicateSearch.h"

#include <unordered_map>
#include <utility>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileServices/Sources/ResultsStore/StoredNodeProperties.h"
#include "FileServices/Sources/Text/UnicodeText.h"

namespace quorin {

namespace {

constexpr std::size_t kSearchMinimumLength = 2;

// Case-folded, then composed; the composition alone when ICU cannot make it.
icu::UnicodeString searchFoldedForm(icu::UnicodeString text) {
    text.foldCase();
    UErrorCode status = U_ZERO_ERROR;
    auto composed = nfc().normalize(text, status);
    return U_SUCCESS(status) ? composed : text;
}

}  // namespace

std::size_t graphemeCount(const std::string& text, std::size_t limit) {
    if (text.empty() || limit == 0) return 0;
    const auto decoded = decodeLossily(text);
    const auto characters = characterBreaks();
    // Without ICU's break data the code points stand in for the characters.
    if (!characters) return std::min<std::size_t>(static_cast<std::size_t>(decoded.countChar32()), limit);
    characters->setText(decoded);
    std::size_t count = 0;
    characters->first();
    while (count < limit && characters->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

struct DuplicateSearch::Shared {
    struct Answer {
        std::weak_ptr<QNDuplicate> duplicate;
        bool found = false;
    };

    std::string text;
    bool active = false;
    icu::UnicodeString needle;
    std::unordered_map<const QNDuplicate*, Answer> answers;
};

DuplicateSearch::DuplicateSearch() : DuplicateSearch(std::string()) {}

DuplicateSearch::DuplicateSearch(std::string text) : shared_(std::make_shared<Shared>()) {
    shared_->active = graphemeCount(text, kSearchMinimumLength) >= kSearchMinimumLength;
    if (shared_->active) shared_->needle = searchFoldedForm(decodeLossily(text));
    shared_->text = std::move(text);
}

const std::string& DuplicateSearch::text() const { return shared_->text; }

bool DuplicateSearch::isActive() const { return shared_->active; }

bool DuplicateSearch::finds(const std::shared_ptr<QNDuplicate>& duplicate) const {
    if (!shared_->active) return true;
    if (!duplicate) return false;
    auto& answer = shared_->answers[duplicate.get()];
    // A kept answer of a copy that has gone belongs to another object at the same address.
    if (answer.duplicate.lock() == duplicate) return answer.found;
    const auto url = urlOf(*duplicate);
    answer.duplicate = duplicate;
    answer.found = url && searchFoldedForm(decodeLossily(url->native())).indexOf(shared_->needle) >= 0;
    return answer.found;
}

}  // namespace quorin
