#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/LocalizedTextOrder.h"

#include <atomic>
#include <string>

#include <QLocale>
#include <QString>

#include "FileModel/Sources/Text/UnicodeText.h"

namespace quorin {

namespace {

QString displayTextForOrdering(std::string_view text) {
    const auto decoded = decodeLossily(text);
    return QString(reinterpret_cast<const QChar*>(decoded.getBuffer()), decoded.length());
}

// The scalar values of the text's composed form: canonically equivalent texts give the same list.
std::u32string composedScalarsForOrdering(std::string_view text) {
    const auto scalars = displayTextForOrdering(text).normalized(QString::NormalizationForm_C).toUcs4();
    return std::u32string(scalars.begin(), scalars.end());
}

// Atomic: a key may be made off the main thread (a single comparison of two paths).
std::atomic<std::uint64_t> madePathOrderKeys{0};

}  // namespace

PathOrderKey::PathOrderKey(std::filesystem::path path)
    : identity_(madePathOrderKeys.fetch_add(1, std::memory_order_relaxed) + 1),
      path_(std::move(path)),
      displayed_(displayTextForOrdering(path_.native())) {}

const std::u32string& PathOrderKey::composedScalars() const {
    if (!composedScalars_) composedScalars_ = composedScalarsForOrdering(path_.native());
    return *composedScalars_;
}

LocalizedTextOrder::LocalizedTextOrder() : collator_(locale_) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

int LocalizedTextOrder::compare(std::string_view a, std::string_view b) const {
    return collator_.compare(displayTextForOrdering(a), displayTextForOrdering(b));
}

bool LocalizedTextOrder::isPathBefore(const std::filesystem::path& a, const std::filesystem::path& b) const {
    return isPathBefore(PathOrderKey(a), PathOrderKey(b));
}

bool LocalizedTextOrder::isPathBefore(const PathOrderKey& a, const PathOrderKey& b) const {
    if (const int localized = collator_.compare(a.displayed_, b.displayed_); localized != 0) return localized < 0;
    if (const auto scalars = a.composedScalars().compare(b.composedScalars()); scalars != 0) return scalars < 0;
    const std::string_view first = a.path_.native();
    const std::string_view second = b.path_.native();
    // Alike as decoded texts: a valid name comes before a damaged one, two damaged ones go by bytes.
    const bool firstValid = isValidUTF8(first);
    const bool secondValid = isValidUTF8(second);
    if (firstValid || secondValid) return firstValid && !secondValid;
    return first < second;
}

int compareStrings(std::string_view a, std::string_view b) { return LocalizedTextOrder().compare(a, b); }

}  // namespace quorin
