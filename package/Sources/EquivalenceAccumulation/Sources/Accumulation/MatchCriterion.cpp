/*
 * Sends both equality and hash of CanonicalText through the canonical text functions; change them
 * together, since equal keys must hash alike.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/MatchCriterion.h"

#include "FileModel/Sources/Text/UnicodeText.h"

namespace quorin {

bool operator==(const CanonicalText& a, const CanonicalText& b) {
    return canonicallyEqual(a.text, b.text);
}

}  // namespace quorin

std::size_t std::hash<quorin::CanonicalText>::operator()(const quorin::CanonicalText& text) const noexcept {
    return quorin::canonicalHash(text.text);
}
