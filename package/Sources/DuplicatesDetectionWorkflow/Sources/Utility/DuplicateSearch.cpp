#include "DuplicatesDetectionWorkflow/Sources/Utility/DuplicateSearch.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <utility>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>

#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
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

bool isASCII(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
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

std::string searchableText(std::string_view bytes) {
    // Folding an ASCII letter is lowering it, and ASCII is composed already: most paths never
    // reach ICU.
    if (isASCII(bytes)) {
        std::string lowered(bytes);
        for (auto& byte : lowered) byte = static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
        return lowered;
    }
    std::string folded;
    searchFoldedForm(decodeLossily(bytes)).toUTF8String(folded);
    return folded;
}

struct DuplicateSearch::Shared {
    struct Answer {
        std::weak_ptr<QNDuplicate> duplicate;
        bool found = false;
    };

    std::string text;
    bool active = false;
    std::string needle;
    std::unordered_map<const QNDuplicate*, Answer> answers;
    // Taken once for the copies of one context: taking it costs a look at the store's locations.
    std::optional<NodeFactsCheck> factsCheck;
};

DuplicateSearch::DuplicateSearch() : DuplicateSearch(std::string()) {}

DuplicateSearch::DuplicateSearch(std::string text) : shared_(std::make_shared<Shared>()) {
    shared_->active = graphemeCount(text, kSearchMinimumLength) >= kSearchMinimumLength;
    if (shared_->active) shared_->needle = searchableText(text);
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
    const auto searchable = searchablePathOf(*duplicate);
    answer.duplicate = duplicate;
    answer.found = searchable && findsSearchable(*searchable);
    return answer.found;
}

std::optional<std::string> DuplicateSearch::searchablePathOf(QNDuplicate& duplicate) const {
    auto* context = duplicate.managedObjectContext();
    auto& check = shared_->factsCheck;
    if (!check || check->context != context) check = nodeFactsCheck(context);
    if (auto stored = duplicate.storedNodePath(*check)) return searchableText(*stored);
    const auto url = urlOf(duplicate);
    return url ? std::optional<std::string>(searchableText(url->native())) : std::nullopt;
}

bool DuplicateSearch::findsSearchable(std::string_view searchable) const {
    return !shared_->active || searchable.find(shared_->needle) != std::string_view::npos;
}

}  // namespace quorin
