/*
 * Resolves a template in stages: a locked cache lookup, then on a miss the text loses its spaces,
 * is cut at commas, and each piece of the wanted family is reduced to a number or range and added
 * to an ordered set. A piece that cannot be read adds nothing and leaves its neighbours intact.
 * The cache is the only shared state; parsing works on locals.
 */
#include "SpecificTools/Sources/Analytics/AnalyticsDocumentParser.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorin {

namespace {

std::vector<std::string> nonEmptyParts(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        // After the last separator find gives npos, which min turns into the text size; start then
        // becomes size + 1 and ends the loop.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A decimal integer of the signed 64-bit range (an optional leading "+"), counted when at least 1.
std::optional<std::int64_t> slotNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // from_chars takes a leading "-" but no "+", so the plus is removed by hand and this test
    // refuses texts such as "+-5".
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Requiring end to reach the end of the text refuses "12x"; a number too large for 64 bits
    // arrives as an error.
    if (error != std::errc() || end != text.data() + text.size() || number < 1) return std::nullopt;
    return number;
}

void addPiece(const std::string& piece, AnalyticsDocumentParser::IndexSet& result) {
    constexpr std::int64_t kMaximum = AnalyticsDocumentParser::kMaximumIndex;
    const auto parts = nonEmptyParts(piece, '-');
    if (parts.size() == 1) {
        const auto number = slotNumber(parts[0]);
        if (number && *number <= kMaximum) result.insert(*number);
    } else if (parts.size() == 2) {
        const auto first = slotNumber(parts[0]);
        const auto last = slotNumber(parts[1]);
        if (!first || !last) return;
        // Clamping the upper bound keeps the loop short: "198-100000" adds 198, 199 and 200.
        for (std::int64_t index = *first; index <= std::min(*last, kMaximum); ++index) result.insert(index);
    }
}

AnalyticsDocumentParser::IndexSet parseTemplate(std::string_view templateText, std::string_view prefix) {
    AnalyticsDocumentParser::IndexSet result;
    if (prefix.empty()) return result;
    std::string text(templateText);
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    for (std::string piece : nonEmptyParts(text, ',')) {
        if (piece.compare(0, prefix.size(), prefix) != 0) continue;
        // "cd4-cd6" becomes "4-6". The search resumes at the same position because the erase moved
        // the rest of the text there.
        for (auto at = piece.find(prefix); at != std::string::npos; at = piece.find(prefix, at)) piece.erase(at, prefix.size());
        addPiece(piece, result);
    }
    return result;
}

struct ParseCache {
    std::recursive_mutex lock;
    std::map<std::string, AnalyticsDocumentParser::IndexSet, std::less<>> entries;
};

ParseCache& parseCache() {
    static ParseCache cache;
    return cache;
}

}  // namespace

AnalyticsDocumentParser::IndexSet AnalyticsDocumentParser::indexes(std::string_view templateText, std::string_view prefix) {
    std::string key(templateText);
    key += '|';
    key += prefix;
    ParseCache& cache = parseCache();
    {
        std::lock_guard guard(cache.lock);
        if (auto found = cache.entries.find(key); found != cache.entries.end()) return found->second;
    }
    // Two threads may miss the same key and both parse it; their results are equal, so the later
    // store changes nothing.
    IndexSet result = parseTemplate(templateText, prefix);
    std::lock_guard guard(cache.lock);
    cache.entries.insert_or_assign(std::move(key), result);
    return result;
}

}  // namespace quorin
